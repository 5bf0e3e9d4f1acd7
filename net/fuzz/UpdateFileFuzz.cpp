// The update file's text as the server could send it: any bytes.

#include "net/UpdateFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::u16string_view kHost = u"moxel.example";
constexpr std::u16string_view kPrefix = u"http://moxel.example/download/";

bool IsPackageChar(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'.' ||
           ch == u'-' || ch == u'_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    char16_t szAddress[kDownloadAddressChars + 1];
    szAddress[kDownloadAddressChars] = u'#';
    if (!FindNewerVersion(text, kHost, szAddress)) return 0;
    // An offered address fits its buffer, is the download folder's and ends in
    // a name of safe characters.
    if (szAddress[kDownloadAddressChars] != u'#') __builtin_trap();
    const std::u16string_view address(szAddress);
    if (address.size() >= kDownloadAddressChars || address.substr(0, kPrefix.size()) != kPrefix) __builtin_trap();
    const std::u16string_view name = address.substr(kPrefix.size());
    if (name.empty() || name == u"." || name == u"..") __builtin_trap();
    for (char16_t ch : name)
        if (!IsPackageChar(ch)) __builtin_trap();
    return 0;
}
