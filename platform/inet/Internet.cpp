// The Internet calls: they check their arguments, find the objects behind the
// handles and leave the work to CHttpRequest.

#include "platform/inet/HttpRequest.h"
#include "platform/inet/Inet.h"
#include "platform/kernel/Kernel.h"

#include <new>

namespace {

// The longest host name the DNS allows.
constexpr std::size_t kMaxHostName = 253;

// Fixed ranges keep the answer independent of the locale. A colon is not accepted, since
// HostForAddress sends a name that contains one to the IPv6 check instead.
bool IsHostNameChar(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.' || ch == '_';
}

bool IsAddressChar(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F') || ch == ':' || ch == '.';
}

// A host name, an IPv4 address, or an IPv6 address with or without brackets,
// in the form it takes inside an address. False for anything else, so that no
// server name can add a path, a port or credentials to the address.
bool HostForAddress(const std::string& strName, std::string* pstrHost) {
    // The empty test must come first, as front() and back() below need at least one character. The
    // length is measured with the brackets still on.
    if (strName.empty() || strName.size() > kMaxHostName) return false;
    std::string strInner = strName;
    // The size test keeps "[]" from counting as a bracketed address with nothing inside. It then
    // falls through to the host name check, which refuses "[".
    const bool bBracketed = strName.front() == '[' && strName.back() == ']' && strName.size() > 2;
    if (bBracketed) strInner = strName.substr(1, strName.size() - 2);
    // A colon anywhere selects the IPv6 check, so "host:80" comes here and fails at "h" instead of
    // being split into host and port. Both "::1" and "[::1]" leave as "[::1]".
    if (bBracketed || strName.find(':') != std::string::npos) {
        for (char ch : strInner)
            if (!IsAddressChar(ch)) return false;
        *pstrHost = "[" + strInner + "]";
        return true;
    }
    // The output is written after the whole name has passed, so a refused name leaves the caller's
    // string as it was.
    for (char ch : strName)
        if (!IsHostNameChar(ch)) return false;
    *pstrHost = strName;
    return true;
}

// A request path: "/" first, then printable ASCII without blanks and "#".
bool IsRequestPath(const std::string& strPath) {
    // The empty test guards the look at the first character. The leading "/" keeps the path from
    // running on into the host or port that stands before it in an address.
    if (strPath.empty() || strPath[0] != '/') return false;
    // A "?" passes, so the query travels as part of the path, as in "/dynamic/get.php?id=help".
    // Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (above
    // 0x7F).
    for (char ch : strPath)
        if (ch <= 0x20 || ch >= 0x7F || ch == '#') return false;
    return true;
}

// The static cast holds because LookupInternetObject hands back an object of the asked kind or
// null, so T and nKind must name the same class. A null result passes through with the last error
// already set.
template <class T>
std::shared_ptr<T> Lookup(HINTERNET hInternet, EInternetKind nKind) {
    return std::static_pointer_cast<T>(LookupInternetObject(hInternet, nKind));
}

// Allocation failure becomes an empty pointer plus a last error instead of an exception, so
// callers can return their failure value without setting an error themselves.
template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args) {
    T* pObject = new (std::nothrow) T(std::forward<Args>(args)...);
    if (pObject == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return std::shared_ptr<T>(pObject);
}

// The caller's reference moves into the table, which then keeps the object alive until
// InternetCloseHandle takes it out again. Objects should be completely filled in before they come
// here.
HINTERNET Insert(std::shared_ptr<CInternetObject> pObject) {
    HINTERNET hInternet = InsertInternetObject(std::move(pObject));
    if (hInternet == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return hInternet;
}

// Fails a call on an object below a closed handle.
bool Usable(const CInternetObject& object) {
    // IsClosed also looks at the parents, so a request whose own handle is still open fails here
    // once its session is closed. It also catches a handle closed by another thread just after the
    // lookup.
    if (!object.IsClosed()) return true;
    SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
    return false;
}

}  // namespace

// Checks the arguments, readies the network libraries and then stores the settings in a new
// session. Null strings count as empty ones.
HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy, LPCWSTR lpszProxyBypass,
                        DWORD dwFlags) {
    std::string strAgent, strProxy, strBypass;
    const bool bKnownType = dwAccessType == INTERNET_OPEN_TYPE_PRECONFIG ||
                            dwAccessType == INTERNET_OPEN_TYPE_DIRECT || dwAccessType == INTERNET_OPEN_TYPE_PROXY;
    // The proxy and bypass texts must be plain ASCII for every access type, though they are kept
    // for INTERNET_OPEN_TYPE_PROXY alone. That type also needs a proxy that is not empty.
    if (!bKnownType || dwFlags != 0 || !InternetAsciiArgument(lpszAgent, &strAgent) ||
        !InternetAsciiArgument(lpszProxy, &strProxy) || !InternetAsciiArgument(lpszProxyBypass, &strBypass) ||
        (dwAccessType == INTERNET_OPEN_TYPE_PROXY && strProxy.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // This comes after the argument checks, so a refused call does not start the libraries. The
    // result is remembered for the process, so a failure here repeats for later sessions.
    if (!InitInternet()) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
    std::shared_ptr<CInternetSession> pSession = MakeObject<CInternetSession>();
    if (!pSession) return nullptr;
    pSession->m_strAgent = strAgent;
    pSession->m_dwAccessType = dwAccessType;
    if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
        pSession->m_strProxy = strProxy;
        // Brings the separators to the commas the session expects: "a.example;b.example c.example"
        // becomes "a.example,b.example,c.example".
        for (char& ch : strBypass)
            if (ch == ';' || ch == ' ') ch = ',';
        pSession->m_strBypass = strBypass;
    }
    return Insert(std::move(pSession));
}

// Records host, port and credentials for the requests to come; no network traffic starts here. The
// session becomes the parent of the new connection.
HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService, DWORD /*dwFlags*/,
                           DWORD_PTR /*dwContext*/) {
    std::shared_ptr<CInternetObject> pSession = LookupInternetObject(hInternet, EInternetKind::Session);
    if (!pSession || !Usable(*pSession)) return nullptr;
    std::string strName, strHost, strUser, strPassword;
    if (dwService != INTERNET_SERVICE_HTTP || !InternetAsciiArgument(lpszUserName, &strUser) ||
        !InternetAsciiArgument(lpszPassword, &strPassword)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A bad server name gets an error of its own, so callers can tell it from a wrong service or
    // bad credentials text.
    if (!InternetAsciiArgument(lpszServerName, &strName) || !HostForAddress(strName, &strHost)) {
        SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
        return nullptr;
    }
    std::shared_ptr<CInternetConnection> pConnection = MakeObject<CInternetConnection>(pSession);
    if (!pConnection) return nullptr;
    pConnection->m_strHost = strHost;
    pConnection->m_nPort = nServerPort;
    pConnection->m_strUser = strUser;
    pConnection->m_strPassword = strPassword;
    // Registering lets a close of the session wake this connection's work. If the session is
    // closed between the check above and this line, the connection still counts as closed, because
    // it sees its parent's state through IsClosed.
    pSession->AddChild(pConnection);
    return Insert(std::move(pConnection));
}

// Turns the wide arguments into checked narrow ones and builds a request below the connection. A
// bad path reports ERROR_INTERNET_INVALID_URL, other bad text ERROR_INVALID_PARAMETER.
HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR lpszVersion,
                           LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags,
                           DWORD_PTR /*dwContext*/) {
    std::shared_ptr<CInternetObject> pConnection = LookupInternetObject(hConnect, EInternetKind::Connection);
    if (!pConnection || !Usable(*pConnection)) return nullptr;
    std::string strVerb, strPath, strVersion, strReferrer;
    if (!InternetAsciiArgument(lpszVerb, &strVerb) || !InternetAsciiArgument(lpszVersion, &strVersion) ||
        !InternetAsciiArgument(lpszReferrer, &strReferrer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!InternetAsciiArgument(lpszObjectName, &strPath) || !IsRequestPath(strPath)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    std::vector<std::string> vAccept;
    // The list ends at a null pointer, and a null list means no types. Accept separates its types
    // by commas, so an entry with a comma inside would read as two and is refused.
    for (LPCWSTR* ppType = lplpszAcceptTypes; ppType != nullptr && *ppType != nullptr; ++ppType) {
        std::string strType;
        if (!InternetAsciiArgument(*ppType, &strType) || strType.find(',') != std::string::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        vAccept.push_back(strType);
    }
    std::shared_ptr<CHttpRequest> pRequest = MakeObject<CHttpRequest>(pConnection);
    // A null or empty verb means GET. A request that fails to prepare is neither registered nor
    // given a handle, and goes away with the local pointer.
    if (!pRequest || !pRequest->Prepare(strVerb.empty() ? "GET" : strVerb, strPath, strVersion, strReferrer, vAccept,
                                        dwFlags))
        return nullptr;
    pConnection->AddChild(pRequest);
    return Insert(std::move(pRequest));
}

BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
    std::shared_ptr<CHttpRequest> pRequest = Lookup<CHttpRequest>(hRequest, EInternetKind::Request);
    if (!pRequest || !Usable(*pRequest)) return FALSE;
    std::u16string strWide;
    if (lpszHeaders != nullptr) {
        // A length of 0 or -1 means the text ends at its terminator, so a caller with no headers
        // passes null or an empty string.
        const bool bTerminated = dwHeadersLength == 0 || dwHeadersLength == static_cast<DWORD>(-1);
        strWide = bTerminated ? std::u16string(lpszHeaders) : std::u16string(lpszHeaders, dwHeadersLength);
    }
    std::string strHeaders;
    for (char16_t ch : strWide) {
        // The test must precede the narrowing: the cast would cut U+010A down to 0x0A, a line
        // feed. Control characters are let through here, as CR and LF separate the headers.
        if (ch >= 0x80) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        strHeaders += static_cast<char>(ch);
    }
    if (lpOptional == nullptr && dwOptionalLength != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The explicit length keeps zero bytes inside the body, which may be binary.
    const std::string strBody =
        lpOptional != nullptr ? std::string(static_cast<const char*>(lpOptional), dwOptionalLength) : std::string();
    return pRequest->Send(strHeaders, strBody) ? TRUE : FALSE;
}

BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD /*lpdwIndex*/) {
    std::shared_ptr<CHttpRequest> pRequest = Lookup<CHttpRequest>(hRequest, EInternetKind::Request);
    if (!pRequest || !Usable(*pRequest)) return FALSE;
    const bool bNumber = (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The number flag is masked off first, so the status code can be asked for as text or as a
    // number. Other queries report a missing header.
    if ((dwInfoLevel & ~HTTP_QUERY_FLAG_NUMBER) != HTTP_QUERY_STATUS_CODE || lpdwBufferLength == nullptr) {
        SetLastError(lpdwBufferLength == nullptr ? ERROR_INVALID_PARAMETER : ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    DWORD dwStatus = 0;
    if (!pRequest->QueryStatus(&dwStatus)) return FALSE;
    const std::string strStatus = std::to_string(dwStatus);
    // Sizes are in bytes: "200" as text needs (3 + 1) * 2 = 8 with its terminator, while the
    // number takes sizeof(DWORD).
    const DWORD dwNeeded =
        bNumber ? sizeof(DWORD) : static_cast<DWORD>((strStatus.size() + 1) * sizeof(char16_t));
    // A null buffer is a way to ask for the size. The length reported here includes the
    // terminator, unlike the one reported on success: 8 against 6 bytes for "200".
    if (lpBuffer == nullptr || *lpdwBufferLength < dwNeeded) {
        *lpdwBufferLength = dwNeeded;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (bNumber) {
        *static_cast<DWORD*>(lpBuffer) = dwStatus;
        *lpdwBufferLength = sizeof(DWORD);
        return TRUE;
    }
    auto* pszOut = static_cast<char16_t*>(lpBuffer);
    for (std::size_t i = 0; i < strStatus.size(); ++i) pszOut[i] = static_cast<char16_t>(strStatus[i]);
    pszOut[strStatus.size()] = u'\0';
    // The length of the text, without its terminator.
    *lpdwBufferLength = static_cast<DWORD>(strStatus.size() * sizeof(char16_t));
    return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET hFile, LPDWORD lpdwNumberOfBytesAvailable, DWORD dwFlags,
                                DWORD_PTR /*dwContext*/) {
    std::shared_ptr<CHttpRequest> pRequest = Lookup<CHttpRequest>(hFile, EInternetKind::Request);
    if (!pRequest || !Usable(*pRequest)) return FALSE;
    if (lpdwNumberOfBytesAvailable == nullptr || dwFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return pRequest->QueryDataAvailable(lpdwNumberOfBytesAvailable) ? TRUE : FALSE;
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead, LPDWORD lpdwNumberOfBytesRead) {
    std::shared_ptr<CHttpRequest> pRequest = Lookup<CHttpRequest>(hFile, EInternetKind::Request);
    if (!pRequest || !Usable(*pRequest)) return FALSE;
    // A null buffer is accepted when no bytes are asked for.
    if (lpdwNumberOfBytesRead == nullptr || (lpBuffer == nullptr && dwNumberOfBytesToRead != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpdwNumberOfBytesRead = 0;
    // The count was zeroed first, so a read that fails before storing anything does not leave an
    // old count behind.
    return pRequest->Read(lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead) ? TRUE : FALSE;
}

// Taking the handle out of the table comes first, so of two threads closing the same handle one
// succeeds and the other gets ERROR_INVALID_HANDLE.
BOOL InternetCloseHandle(HINTERNET hInternet) {
    std::shared_ptr<CInternetObject> pObject = RemoveInternetObject(hInternet);
    if (!pObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The table lock is free again by now, so waking calls and walking the children does not hold
    // up other lookups. The object itself lives until its last child or running call lets go.
    pObject->Close();
    return TRUE;
}
