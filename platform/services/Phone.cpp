/*
 * Checks a call request, reduces its number to a single line and appends that to the call log.
 */
#include "platform/services/Phone.h"

#include "platform/services/DeviceFiles.h"

#include <string>

namespace {
constexpr LONG kErrorInvalidParameter = 87;
constexpr LONG kErrorWriteFault = 29;
}  // namespace

LONG PhoneMakeCall(PHONEMAKECALLINFO* ppmci) {
    // The size is tested before other fields are read, as it shows that the caller uses this
    // layout.
    if (ppmci == nullptr || ppmci->cbSize != sizeof(PHONEMAKECALLINFO) || ppmci->pszDestAddress == nullptr)
        return kErrorInvalidParameter;
    std::u16string strNumber(ppmci->pszDestAddress);
    if (strNumber.empty()) return kErrorInvalidParameter;
    // A line break in the number would split one call into two log entries.
    for (char16_t& ch : strNumber)
        if (ch < u' ') ch = u' ';
    if (!AppendDeviceFile(u"\\Services\\CallLog.txt", ToHostText(strNumber) + "\n"))
        return kErrorWriteFault;
    return 0;
}
