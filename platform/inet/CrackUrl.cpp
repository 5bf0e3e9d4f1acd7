/*
 * Splits an address into scheme, user, password, host, port, path and extra info without changing
 * the text. InternetCrackUrlW checks its arguments and finds the length, then ParseUrl records
 * each part as an offset and length in a CParsedUrl, leaving host and port to ParseHostPort.
 * DeliverAll then runs twice over the caller's structure, first only testing buffer sizes and then
 * writing, so the order of those two passes matters. The scheme number and the port are filled in
 * last, once nothing can fail any more.
 */
#include "platform/inet/CrackUrl.h"

#include <string_view>

namespace {

// Longest address taken, in units: far above any real one.
constexpr std::size_t kMaxUrl = 0x10000;

// A range of the address in units. Offsets are kept rather than pointers, so Deliver can either
// copy the range or point into the caller's own text. A part that does not occur stays {0, 0}.
struct CPart {
    std::size_t nStart = 0;
    std::size_t nLength = 0;
};

struct CParsedUrl {
    CPart scheme, user, password, host, path, extra;
    INTERNET_PORT nPort = 0;
    // Decides between nPort and the scheme's default port in InternetCrackUrlW.
    bool bHasPort = false;
};

bool IsAlpha(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }
bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

// Folds ASCII letters only, independent of locale; 0x20 is the distance from 'A' to 'a'.
char16_t Lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 0x20) : ch; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

INTERNET_SCHEME SchemeOf(std::u16string_view scheme) {
    if (EqualsNoCase(scheme, u"http")) return INTERNET_SCHEME_HTTP;
    if (EqualsNoCase(scheme, u"https")) return INTERNET_SCHEME_HTTPS;
    if (EqualsNoCase(scheme, u"ftp")) return INTERNET_SCHEME_FTP;
    if (EqualsNoCase(scheme, u"file")) return INTERNET_SCHEME_FILE;
    // An unlisted scheme is no failure: the address is still split, and DefaultPort then gives 0
    // unless the address names a port.
    return INTERNET_SCHEME_UNKNOWN;
}

INTERNET_PORT DefaultPort(INTERNET_SCHEME nScheme) {
    switch (nScheme) {
        case INTERNET_SCHEME_HTTP: return 80;
        case INTERNET_SCHEME_HTTPS: return 443;
        case INTERNET_SCHEME_FTP: return 21;
        default: return 0;
    }
}

bool ParsePort(std::u16string_view digits, INTERNET_PORT* pnPort) {
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
    // check. Leading zeros count as digits: "00080" gives 80, "000080" fails. The empty case
    // rejects a bare colon, as in "host:".
    if (digits.empty() || digits.size() > 5) return false;
    unsigned nPort = 0;
    for (char16_t ch : digits) {
        if (!IsDigit(ch)) return false;
        nPort = nPort * 10 + (ch - u'0');
    }
    if (nPort == 0 || nPort > 65535) return false;
    *pnPort = static_cast<INTERNET_PORT>(nPort);
    return true;
}

// host[:port], the host possibly a bracketed IPv6 literal; nBase is the offset of
// the authority text in the address.
bool ParseHostPort(std::u16string_view hostPort, std::size_t nBase, CParsedUrl* pUrl) {
    std::size_t nHostEnd = hostPort.size();
    // The colons inside a bracketed literal must not be taken for the port's. For "[::1]:80" the
    // bracket closes at 4, so the host is the first 5 units, brackets included, and only a colon
    // may follow.
    if (!hostPort.empty() && hostPort[0] == u'[') {
        const std::size_t nClose = hostPort.find(u']');
        if (nClose == std::u16string_view::npos) return false;
        nHostEnd = nClose + 1;
        if (nHostEnd < hostPort.size() && hostPort[nHostEnd] != u':') return false;
    } else {
        // Without brackets the first colon ends the host, so a bare "fe80::1" gives ":1" as port
        // text and fails in ParsePort.
        const std::size_t nColon = hostPort.find(u':');
        if (nColon != std::u16string_view::npos) nHostEnd = nColon;
    }
    if (nHostEnd == 0) return false;
    for (std::size_t i = 0; i < nHostEnd; ++i)
        if (hostPort[i] <= u' ') return false;
    pUrl->host = {nBase, nHostEnd};
    if (nHostEnd < hostPort.size()) {
        if (!ParsePort(hostPort.substr(nHostEnd + 1), &pUrl->nPort)) return false;
        pUrl->bHasPort = true;
    }
    return true;
}

bool ParseUrl(std::u16string_view url, CParsedUrl* pUrl) {
    // scheme: a letter, then letters, digits, "+", "-" or ".", then "://".
    std::size_t i = 0;
    if (url.empty() || !IsAlpha(url[0])) return false;
    while (i < url.size() && (IsAlpha(url[i]) || IsDigit(url[i]) || url[i] == u'+' || url[i] == u'-' || url[i] == u'.'))
        ++i;
    if (url.substr(i, 3) != u"://") return false;
    pUrl->scheme = {0, i};
    const std::size_t nAuthority = i + 3;
    std::size_t nAuthorityEnd = url.find_first_of(u"/?#", nAuthority);
    if (nAuthorityEnd == std::u16string_view::npos) nAuthorityEnd = url.size();
    std::u16string_view authority = url.substr(nAuthority, nAuthorityEnd - nAuthority);
    std::size_t nHostStart = nAuthority;
    // The last "@" separates the user info, so "a@b@h" has user "a@b" and host "h". An "@" in the
    // path is not seen, because the authority was cut off before it.
    const std::size_t nAt = authority.rfind(u'@');
    if (nAt != std::u16string_view::npos) {
        const std::u16string_view userInfo = authority.substr(0, nAt);
        // Only the first colon divides, so a password may itself hold colons.
        const std::size_t nColon = userInfo.find(u':');
        if (nColon == std::u16string_view::npos) {
            pUrl->user = {nAuthority, nAt};
        } else {
            pUrl->user = {nAuthority, nColon};
            pUrl->password = {nAuthority + nColon + 1, nAt - nColon - 1};
        }
        nHostStart = nAuthority + nAt + 1;
        authority = authority.substr(nAt + 1);
    }
    if (!ParseHostPort(authority, nHostStart, pUrl)) return false;
    const std::size_t nExtra = url.find_first_of(u"?#", nAuthorityEnd);
    const std::size_t nPathEnd = nExtra == std::u16string_view::npos ? url.size() : nExtra;
    pUrl->path = {nAuthorityEnd, nPathEnd - nAuthorityEnd};
    pUrl->extra = {nPathEnd, url.size() - nPathEnd};
    return true;
}

// Hands one part to the caller as the structure asks; false when its buffer is too small.
bool Deliver(LPCWSTR lpszUrl, const CPart& part, LPWSTR* ppBuffer, DWORD* pnLength, bool bCheckOnly) {
    if (*pnLength == 0) return true;
    // The pointer handed out leads into the address itself, so the part has no terminator of its
    // own and lasts only as long as the caller's text.
    if (*ppBuffer == nullptr) {
        if (!bCheckOnly) {
            *ppBuffer = const_cast<LPWSTR>(lpszUrl + part.nStart);
            *pnLength = static_cast<DWORD>(part.nLength);
        }
        return true;
    }
    // The terminator needs a unit as well: a 4-unit part fits a length of 5 but not of 4.
    if (part.nLength + 1 > *pnLength) return false;
    if (!bCheckOnly) {
        for (std::size_t i = 0; i < part.nLength; ++i) (*ppBuffer)[i] = lpszUrl[part.nStart + i];
        (*ppBuffer)[part.nLength] = u'\0';
        *pnLength = static_cast<DWORD>(part.nLength);
    }
    return true;
}

// Stops at the first part that does not fit. With bCheckOnly nothing is written, which lets the
// caller learn the outcome for all six parts beforehand.
bool DeliverAll(LPCWSTR lpszUrl, const CParsedUrl& url, URL_COMPONENTSW* p, bool bCheckOnly) {
    return Deliver(lpszUrl, url.scheme, &p->lpszScheme, &p->dwSchemeLength, bCheckOnly) &&
           Deliver(lpszUrl, url.host, &p->lpszHostName, &p->dwHostNameLength, bCheckOnly) &&
           Deliver(lpszUrl, url.user, &p->lpszUserName, &p->dwUserNameLength, bCheckOnly) &&
           Deliver(lpszUrl, url.password, &p->lpszPassword, &p->dwPasswordLength, bCheckOnly) &&
           Deliver(lpszUrl, url.path, &p->lpszUrlPath, &p->dwUrlPathLength, bCheckOnly) &&
           Deliver(lpszUrl, url.extra, &p->lpszExtraInfo, &p->dwExtraInfoLength, bCheckOnly);
}

}  // namespace

BOOL InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags, URL_COMPONENTSW* lpUrlComponents) {
    if (lpszUrl == nullptr || lpUrlComponents == nullptr || dwFlags != 0) return FALSE;
    if (lpUrlComponents->dwStructSize != sizeof(URL_COMPONENTSW)) return FALSE;
    std::size_t nLength = dwUrlLength;
    // The scan stops one unit past the limit, so a text without a terminator in that range ends at
    // 0x10001 and is refused by the next check.
    if (nLength == 0) {
        while (nLength <= kMaxUrl && lpszUrl[nLength] != u'\0') ++nLength;
    }
    if (nLength > kMaxUrl) return FALSE;
    CParsedUrl url;
    if (!ParseUrl(std::u16string_view(lpszUrl, nLength), &url)) return FALSE;
    // Check every buffer first, so a failed call leaves the structure as it was.
    if (!DeliverAll(lpszUrl, url, lpUrlComponents, true)) return FALSE;
    DeliverAll(lpszUrl, url, lpUrlComponents, false);
    // The scheme starts at offset 0, so its length alone is enough to view it.
    const INTERNET_SCHEME nScheme = SchemeOf(std::u16string_view(lpszUrl, url.scheme.nLength));
    lpUrlComponents->nScheme = nScheme;
    lpUrlComponents->nPort = url.bHasPort ? url.nPort : DefaultPort(nScheme);
    return TRUE;
}
