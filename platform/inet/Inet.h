#pragma once
// HTTP requests, shaped like WinInet's synchronous calls, over libcurl.
//
// Handles form a tree: InternetOpenW gives a session (user agent, proxy mode),
// InternetConnectW a connection to one server below a session, HttpOpenRequestW
// a request below a connection. Every handle is closed with InternetCloseHandle,
// children before their parents as callers are expected to; a child keeps what
// it needs of its parents alive, so closing them in another order is safe.
// Closing a handle also stops the work in progress under it, from any thread: a
// request being sent or read on another thread fails at once with
// ERROR_INTERNET_OPERATION_CANCELLED, and so does every later call on a handle
// below the closed one (those handles still have to be closed themselves).
// Handle values are never reused; a closed or made-up handle fails with
// ERROR_INVALID_HANDLE.
//
// With INTERNET_OPEN_TYPE_PRECONFIG the environment's proxy settings apply
// (http_proxy, https_proxy, all_proxy, no_proxy), as the system's own proxy
// configuration does on the phone.
//
// Sending a request connects, sends it and returns once the answer has begun to
// arrive, whatever its status (HttpQueryInfoW gives the status). The answer's
// body is read with InternetQueryDataAvailable and InternetReadFile; at most
// kAnswerBufferBytes of it are held before the caller reads them. Redirects to
// http and https addresses are followed, at most five, unless the request asks
// otherwise. Only http and https are spoken.
//
// Every request is bounded in time: kConnectTimeoutMs to connect, and
// kRequestTimeoutMs for the whole request from the moment it is sent, reading of
// the answer included. Both stay below the five seconds the program waits for
// each network thread at exit, so a server that accepts a connection and never
// answers cannot hold one request past that wait; a thread with more requests to
// make is ended by closing its handles.
//
// Failures leave the reason in GetLastError(): the ERROR_INTERNET_* codes below,
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER or ERROR_NOT_ENOUGH_MEMORY.

#include "base/Types.h"
#include "platform/inet/CrackUrl.h"

using HINTERNET = HANDLE;
using DWORD_PTR = std::uintptr_t;

// Ten times what the product server ever sends in one answer, and small enough
// that an endless answer costs nothing.
constexpr DWORD kAnswerBufferBytes = 64 * 1024;
constexpr long kConnectTimeoutMs = 3000;
constexpr long kRequestTimeoutMs = 4000;

// InternetOpenW access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// InternetConnectW services and ports.
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;  // the service's default port
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// HttpOpenRequestW flags. The program keeps no cache, so RELOAD only asks the
// proxies on the way not to answer from theirs, and NO_CACHE_WRITE needs nothing.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;

// HttpQueryInfoW levels: only the status code is answered.
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;

// A session. lpszProxy and lpszProxyBypass only with INTERNET_OPEN_TYPE_PROXY
// (a proxy address, and host names separated by ";" or "," that bypass it);
// dwFlags must be 0 (only synchronous calls).
HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy, LPCWSTR lpszProxyBypass,
                        DWORD dwFlags);

// A connection to one HTTP server. No network traffic happens here: the
// server is contacted when a request is sent. lpszServerName is a host name or
// an IP address (IPv6 in brackets); empty user name and password mean none.
HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCWSTR lpszUserName, LPCWSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                           DWORD_PTR dwContext);

// A request for lpszObjectName, a path that begins with "/" and holds only
// printable ASCII without blanks or "#" (escape anything else first). A null
// verb is "GET"; a null version is HTTP/1.1. Referrer and accepted types are
// sent when given.
HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR lpszVersion,
                           LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext);

// Sends the request, once per handle. lpszHeaders holds extra header lines
// separated by CR LF (dwHeadersLength -1 or 0: zero-terminated); lpOptional is
// the body. Returns when the answer has begun to arrive or the request failed.
BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength);

// The status code of the answer: with HTTP_QUERY_FLAG_NUMBER as a DWORD in
// lpBuffer (*lpdwBufferLength at least 4), otherwise as wide text (length in
// bytes). lpdwIndex may be null.
BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex);

// How many bytes of the answer can be read now without waiting, after waiting
// for at least one when none has arrived yet; 0 at the end of the answer.
BOOL InternetQueryDataAvailable(HINTERNET hFile, LPDWORD lpdwNumberOfBytesAvailable, DWORD dwFlags,
                                DWORD_PTR dwContext);

// Reads dwNumberOfBytesToRead bytes of the answer, fewer only at its end;
// TRUE with 0 bytes once it is all read.
BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead);

// Ends the handle and stops whatever runs under it (see above).
BOOL InternetCloseHandle(HINTERNET hInternet);
