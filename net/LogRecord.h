#pragma once
// The form of one log record on its way to the product server: the printf-style
// message and the request path "/log/add/<run id>/<tag>/?data=<message>" that the
// upload sends as it stands. Pure formatting, no state; CLog builds on it.
//
// Tag and message are percent-encoded in the path (every byte but A-Z a-z 0-9
// - . _ ~), so a blank, a CR or a LF can't break or extend the HTTP request line.
// Both buffers hold kLogBufferChars characters with the terminator; longer texts
// are cut at the buffer, and an escape is never cut in half.

#include <cstdarg>
#include <cstdint>
#include <string>

constexpr int kLogBufferChars = 1000;

// Formats with the C library's printf rules into pszMessage (kLogBufferChars
// bytes), cut at kLogBufferChars - 1 characters. A format error gives an empty text.
void FormatLogMessage(char* pszMessage, const char* pszFormat, std::va_list args);

// Writes the request path into pszPath (kLogBufferChars wide characters), zero-
// terminated and cut at kLogBufferChars - 1. The run id is written as a signed
// decimal number.
void FormatLogPath(char16_t* pszPath, std::uint32_t nRunId, const char* pszTag, const char* pszMessage);
