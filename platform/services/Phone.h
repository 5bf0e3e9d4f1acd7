#pragma once
// Placing voice calls. A call is a line in the call log under the device root,
// "\Services\CallLog.txt": the number as dialled, in UTF-8, control characters
// replaced by blanks.

#include "base/Types.h"

constexpr DWORD PMCF_DEFAULT = 0x00000001;

struct PHONEMAKECALLINFO {
    DWORD cbSize;
    DWORD dwFlags;
    LPCWSTR pszDestAddress;
    LPCWSTR pszAppName;
    LPCWSTR pszCalledParty;
    LPCWSTR pszComment;
};

// 0 when the call was placed, else an error code.
LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci);
