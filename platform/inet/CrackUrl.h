#pragma once
// Splitting an address into its parts, shaped like WinInet's InternetCrackUrlW.
//
// Only addresses of the form scheme "://" authority [path] are split; anything
// else fails. For each part, a length of 0 means "not wanted"; a buffer with a
// non-zero length (in units, with the terminator) receives a copy and the length
// becomes the part's length, or the call fails when the buffer is too small; a
// null buffer with a non-zero length receives a pointer into the address and the
// part's length. Nothing is decoded or escaped (dwFlags must be 0).

#include "base/Types.h"

using INTERNET_PORT = std::uint16_t;

enum INTERNET_SCHEME : int {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_FTP = 1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4,
    INTERNET_SCHEME_FILE = 5,
};

struct URL_COMPONENTSW {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort;
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

// dwUrlLength 0 means lpszUrl is zero-terminated.
BOOL InternetCrackUrlW(LPCWSTR lpszUrl, DWORD dwUrlLength, DWORD dwFlags, URL_COMPONENTSW* lpUrlComponents);
