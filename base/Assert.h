#pragma once
// Assertions and traces, usable from every layer including the recognition core.
//
// ASSERT(expression) never stops the program and never skips the code after it:
// a false expression is handed to the installed sink (the application's log turns
// it into an "ASSERT" record) and execution goes on, so the code that follows an
// assertion must still be safe on its own.
//
// Trace() is accepted and discarded. The trace points stay in the code as
// documentation of what went wrong where.

using AssertSink = void (*)(const char* pszExpression, const char* pszFile, int nLine);

// Installs the receiver of failed assertions; nullptr drops them. Thread-safe.
void SetAssertSink(AssertSink pfnSink);

// Called by ASSERT; forwards to the installed sink, if any.
void ReportAssertion(const char* pszExpression, const char* pszFile, int nLine);

#define ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ReportAssertion(#expression, __FILE__, __LINE__))

inline void Trace(const char* /*pszFormat*/, ...) {}
