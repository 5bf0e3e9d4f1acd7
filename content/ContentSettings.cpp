/*
 * Yields the two host names from the environment, falling back to the built-in default when a
 * variable is unset, empty or holds a character outside the host set. The environment is consulted
 * again on each call, so nothing is cached here.
 */
#include "content/ContentSettings.h"

#include "content/WideText.h"

#include <cstdlib>
#include <string_view>

namespace {

bool IsHostSetting(std::string_view value) {
    if (value.empty()) return false;
    for (char ch : value) {
        // A single foreign character discards the whole value: "a.b:80" passes, while "a.b/x" is
        // ignored rather than cut to "a.b".
        const bool bHostChar = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                               ch == '-' || ch == '.' || ch == ':' || ch == '[' || ch == ']';
        if (!bHostChar) return false;
    }
    return true;
}

// The setting, or an empty string when it is absent or malformed.
std::u16string ReadHostSetting(const char* pszName) {
    const char* pszValue = std::getenv(pszName);
    if (pszValue == nullptr || !IsHostSetting(pszValue)) return {};
    return AsciiToWide(pszValue);
}

}  // namespace

std::u16string GetProductServerHost() {
    std::u16string strHost = ReadHostSetting("MOXEL_SERVER");
    return strHost.empty() ? AsciiToWide(kDefaultServerHost) : strHost;
}

std::u16string GetResolverHost() {
    std::u16string strHost = ReadHostSetting("MOXEL_RESOLVER");
    return strHost.empty() ? AsciiToWide(kDefaultResolverHost) : strHost;
}
