/*
 * Holds one process-wide assertion sink, which may be swapped while other threads are reporting.
 */
#include "base/Assert.h"

#include <atomic>

namespace {
std::atomic<AssertSink> s_pfnSink{nullptr};
}

void SetAssertSink(AssertSink pfnSink) { s_pfnSink.store(pfnSink, std::memory_order_release); }

void ReportAssertion(const char* pszExpression, const char* pszFile, int nLine) {
    // Loaded once into a local, so a concurrent reset to nullptr cannot fall between the test and
    // the call.
    AssertSink pfnSink = s_pfnSink.load(std::memory_order_acquire);
    if (pfnSink != nullptr) pfnSink(pszExpression, pszFile, nLine);
}
