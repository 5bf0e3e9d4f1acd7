/*
 * Takes a host from the environment or a built-in default, and splits such a host into name and
 * port. A setting counts only if SplitHostPort accepts it; ConnectToProductServer splits the
 * chosen host with the same function, so both follow one rule. Nothing is cached: each call reads
 * the environment again.
 */
#include "net/ServerHost.h"

#include <cstdlib>

namespace {

bool IsNameChar(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'-' ||
           ch == u'.';
}

bool IsAddressChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F') || ch == u':' ||
           ch == u'.';
}

bool ParsePort(std::u16string_view digits, std::uint16_t* pnPort) {
    // Five digits keep nPort at 99999 or less, so it can't overflow before the range test; "00080"
    // is read as 80, "000080" is refused.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned nPort = 0;
    for (char16_t ch : digits) {
        if (ch < u'0' || ch > u'9') return false;
        nPort = nPort * 10 + (ch - u'0');
    }
    if (nPort == 0 || nPort > 65535) return false;
    *pnPort = static_cast<std::uint16_t>(nPort);
    return true;
}

// The setting, or an empty string when it is absent or malformed.
std::u16string ReadHostSetting(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    if (pszValue == nullptr) return {};
    std::u16string strValue;
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 where char is signed;
    // SplitHostPort then refuses it.
    for (const char* p = pszValue; *p != '\0'; ++p) strValue += static_cast<char16_t>(static_cast<unsigned char>(*p));
    std::u16string strName;
    std::uint16_t nPort = 0;
    return SplitHostPort(strValue, &strName, &nPort) ? strValue : std::u16string();
}

std::u16string HostOrDefault(const char* pszSetting, const char* pszDefault) {
    std::u16string strHost = ReadHostSetting(pszSetting);
    if (!strHost.empty()) return strHost;
    for (const char* p = pszDefault; *p != '\0'; ++p) strHost += static_cast<char16_t>(*p);
    return strHost;
}

}  // namespace

bool SplitHostPort(std::u16string_view hostPort, std::u16string* pstrName, std::uint16_t* pnPort) {
    std::u16string_view name = hostPort;
    std::u16string_view port;
    if (!hostPort.empty() && hostPort[0] == u'[') {
        const std::size_t nClose = hostPort.find(u']');
        // "[]" gives nClose 1 and is refused, so at least one character stands between the
        // brackets.
        if (nClose == std::u16string_view::npos || nClose < 2) return false;
        for (char16_t ch : hostPort.substr(1, nClose - 1))
            if (!IsAddressChar(ch)) return false;
        name = hostPort.substr(0, nClose + 1);
        const std::u16string_view rest = hostPort.substr(nClose + 1);
        if (!rest.empty()) {
            if (rest[0] != u':') return false;
            port = rest.substr(1);
            if (port.empty()) return false;
        }
    } else {
        // An IPv6 address without brackets fails: "::1" leaves an empty name, "fe80::1" the port
        // ":1", which ParsePort refuses.
        const std::size_t nColon = hostPort.find(u':');
        if (nColon != std::u16string_view::npos) {
            name = hostPort.substr(0, nColon);
            port = hostPort.substr(nColon + 1);
            // "host:" must be refused here, because further down an empty port means that none was
            // given.
            if (port.empty()) return false;
        }
        if (name.empty()) return false;
        for (char16_t ch : name)
            if (!IsNameChar(ch)) return false;
    }
    // Parsed into a local, so that a bad port leaves both outputs untouched.
    std::uint16_t nPort = kDefaultServerPort;
    if (!port.empty() && !ParsePort(port, &nPort)) return false;
    *pstrName = name;
    *pnPort = nPort;
    return true;
}

std::u16string GetProductServerHost() { return HostOrDefault("MOXEL_SERVER", kDefaultServerHost); }

std::u16string GetResolverHost() { return HostOrDefault("MOXEL_RESOLVER", kDefaultResolverHost); }

std::u16string GetProductServerAddress(const char16_t* pszPath) {
    return u"http://" + GetProductServerHost() + pszPath;
}
