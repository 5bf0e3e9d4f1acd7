// Addresses from scanned codes, split as the favourites do it: any UTF-16 text,
// every part asked for, in buffers that are sometimes too small.

#include "platform/inet/CrackUrl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1) return 0;
    // The first byte picks the buffer length and whether the address is
    // zero-terminated or given with its length.
    const DWORD dwBuffer = pData[0] & 0x7F;
    const bool bCounted = (pData[0] & 0x80) != 0;
    std::vector<char16_t> vUrl((nSize - 1) / 2);
    if (!vUrl.empty()) std::memcpy(vUrl.data(), pData + 1, vUrl.size() * 2);
    if (!bCounted) vUrl.push_back(u'\0');

    std::vector<char16_t> aBuffers[6];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    LPWSTR* appBuffers[] = {&parts.lpszScheme, &parts.lpszHostName, &parts.lpszUserName,
                            &parts.lpszPassword, &parts.lpszUrlPath, &parts.lpszExtraInfo};
    DWORD* apnLengths[] = {&parts.dwSchemeLength, &parts.dwHostNameLength, &parts.dwUserNameLength,
                           &parts.dwPasswordLength, &parts.dwUrlPathLength, &parts.dwExtraInfoLength};
    for (int i = 0; i < 6; ++i) {
        // Half the parts into buffers, half as pointers into the address.
        aBuffers[i].assign(dwBuffer, u'\0');
        *appBuffers[i] = (i % 2 == 0 && dwBuffer > 0) ? aBuffers[i].data() : nullptr;
        *apnLengths[i] = (i % 2 == 0 && dwBuffer > 0) ? dwBuffer : 1;
    }
    const DWORD dwLength = bCounted ? static_cast<DWORD>(vUrl.size()) : 0;
    if (vUrl.empty()) return 0;
    if (InternetCrackUrlW(vUrl.data(), dwLength, 0, &parts)) {
        // Every part handed back lies inside its buffer or the address.
        for (int i = 0; i < 6; ++i) {
            const char16_t* p = *appBuffers[i];
            const DWORD n = *apnLengths[i];
            const bool bInBuffer = p == aBuffers[i].data() && n < dwBuffer;
            const bool bInUrl = p >= vUrl.data() && p + n <= vUrl.data() + vUrl.size();
            if (!bInBuffer && !bInUrl) __builtin_trap();
        }
    }
    return 0;
}
