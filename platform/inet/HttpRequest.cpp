/*
 * Carries out one HTTP request with a libcurl easy handle inside a multi handle of its own.
 * Prepare sets the options, Send starts the transfer, and QueryStatus, QueryDataAvailable and Read
 * work only after Send has succeeded. Network progress is made in Drive, which runs on the calling
 * thread until answer bytes are buffered, the transfer ends or the handle is closed. OnAnswerData
 * fills m_strAnswer and pauses the transfer when enough is held; Resume lets it go on once Read
 * has made room.
 */
#include "platform/inet/HttpRequest.h"

#include "platform/kernel/Kernel.h"

#include <cstring>
#include <new>

namespace {

// As many hops as a moved page and a load balancer make; more is a loop.
constexpr long kMaxRedirects = 5;
// How long one wait for the network may last before the transfer's own timers
// are looked at again; libcurl shortens it when one of them is due sooner, and
// closing the handle cuts it short.
constexpr int kPollSliceMs = 1000;

// Several libcurl codes share one WinInet code, so callers can't tell, for example, a failed TLS
// handshake from a bad certificate.
DWORD InternetErrorOf(CURLcode nCode) {
    switch (nCode) {
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    // Every address sent is http or https, so an unsupported protocol can only
    // come from the answer: no HTTP at all, or a redirect elsewhere.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    // This also takes the write error that libcurl reports when OnAnswerData runs out of memory
    // and returns 0.
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// A method name: capital letters only, as HTTP's registered methods are.
bool IsVerb(const std::string& strVerb) {
    if (strVerb.empty()) return false;
    for (char ch : strVerb)
        if (ch < 'A' || ch > 'Z') return false;
    return true;
}

// One extra header line: "Name: value", printable ASCII and tabs only.
bool IsHeaderLine(const std::string& strLine) {
    const std::size_t nColon = strLine.find(':');
    if (nColon == 0 || nColon == std::string::npos) return false;
    // Bytes from 0x80 up fail whether char is signed (negative, so below 0x20) or unsigned (at
    // least 0x7F). A lone CR or LF fails too, so one line can't smuggle a second header into the
    // request.
    for (char ch : strLine)
        if ((ch < 0x20 && ch != '\t') || ch >= 0x7F) return false;
    return true;
}

std::string AddressOf(const CInternetConnection& connection, const std::string& strPath, bool bSecure) {
    const INTERNET_PORT nDefault = bSecure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    std::string strAddress = bSecure ? "https://" : "http://";
    strAddress += connection.m_strHost;
    if (connection.m_nPort != INTERNET_INVALID_PORT_NUMBER && connection.m_nPort != nDefault)
        strAddress += ":" + std::to_string(connection.m_nPort);
    return strAddress + strPath;
}

}  // namespace

CHttpRequest::CHttpRequest(std::shared_ptr<CInternetObject> pConnection)
    : CInternetObject(EInternetKind::Request, std::move(pConnection)) {
    // A constructor can't return failure, so the handles stay null here and Prepare reports it.
    if (!InitInternet()) return;
    m_pEasy = curl_easy_init();
    m_pMulti = curl_multi_init();
}

CHttpRequest::~CHttpRequest() {
    // The easy handle leaves the multi handle before either is cleaned up. The header list goes
    // last, because libcurl uses it without copying it.
    if (m_pMulti != nullptr && m_pEasy != nullptr) curl_multi_remove_handle(m_pMulti, m_pEasy);
    if (m_pEasy != nullptr) curl_easy_cleanup(m_pEasy);
    if (m_pMulti != nullptr) curl_multi_cleanup(m_pMulti);
    curl_slist_free_all(m_pHeaders);
}

// Must not take m_mutexCalls: Send and Read hold it for as long as Drive waits, so closing would
// block until the transfer ended. curl_multi_wakeup may be called from another thread, and one
// that comes just before the poll makes that poll return at once. The wakeup ends nothing by
// itself; Drive stops when it finds IsClosed() true.
void CHttpRequest::WakeForClose() {
    if (m_pMulti != nullptr) curl_multi_wakeup(m_pMulti);
}

bool CHttpRequest::Prepare(const std::string& strVerb, const std::string& strPath, const std::string& strVersion,
                           const std::string& strReferrer, const std::vector<std::string>& vAccept, DWORD dwFlags) {
    if (m_pEasy == nullptr || m_pMulti == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    const bool bVersion10 = strVersion == "HTTP/1.0";
    // An empty version passes and is sent as HTTP/1.1.
    if (!IsVerb(strVerb) || (!strVersion.empty() && !bVersion10 && strVersion != "HTTP/1.1")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    SetTransfer(AddressOf(Connection(), strPath, (dwFlags & INTERNET_FLAG_SECURE) != 0), bVersion10, dwFlags);
    SetPeerOptions();
    if (!strReferrer.empty()) curl_easy_setopt(m_pEasy, CURLOPT_REFERER, strReferrer.c_str());
    // HEAD needs NOBODY rather than just its name, or libcurl would wait for a body that never
    // comes. GET is libcurl's default and needs no option.
    if (strVerb == "HEAD")
        curl_easy_setopt(m_pEasy, CURLOPT_NOBODY, 1L);
    else if (strVerb != "GET")
        curl_easy_setopt(m_pEasy, CURLOPT_CUSTOMREQUEST, strVerb.c_str());
    // Joins the types into a single line: "text/html" and "text/plain" become "Accept: text/html,
    // text/plain".
    std::string strAccept;
    for (const std::string& strType : vAccept) strAccept += (strAccept.empty() ? "" : ", ") + strType;
    if (!strAccept.empty()) AppendHeader("Accept: " + strAccept);
    if ((dwFlags & INTERNET_FLAG_RELOAD) != 0) {
        AppendHeader("Cache-Control: no-cache");
        AppendHeader("Pragma: no-cache");
    }
    return true;
}

void CHttpRequest::SetTransfer(const std::string& strAddress, bool bVersion10, DWORD dwFlags) {
    CURL* p = m_pEasy;
    curl_easy_setopt(p, CURLOPT_URL, strAddress.c_str());
    // The path goes out as the caller wrote it, dot segments included.
    curl_easy_setopt(p, CURLOPT_PATH_AS_IS, 1L);
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(p, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(p, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(p, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(p, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(p, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
    curl_easy_setopt(p, CURLOPT_HTTP_VERSION, bVersion10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // With redirects followed, a sixth hop ends in ERROR_HTTP_REDIRECT_FAILED. Without them, the
    // redirect answer itself is what the caller gets, status and body.
    if ((dwFlags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0) {
        curl_easy_setopt(p, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(p, CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    curl_easy_setopt(p, CURLOPT_WRITEFUNCTION, &CHttpRequest::OnAnswerData);
    // The callback is static, so it receives the object through this pointer; the object must
    // therefore stay where it is while the transfer exists.
    curl_easy_setopt(p, CURLOPT_WRITEDATA, this);
}

void CHttpRequest::SetPeerOptions() {
    const CInternetConnection& connection = Connection();
    const CInternetSession& session = connection.Session();
    CURL* p = m_pEasy;
    if (!session.m_strAgent.empty()) curl_easy_setopt(p, CURLOPT_USERAGENT, session.m_strAgent.c_str());
    // Without a proxy option libcurl takes the environment's settings.
    if (session.m_dwAccessType == INTERNET_OPEN_TYPE_DIRECT) curl_easy_setopt(p, CURLOPT_PROXY, "");
    if (session.m_dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
        curl_easy_setopt(p, CURLOPT_PROXY, session.m_strProxy.c_str());
        // Set even when the list is empty: an empty string makes libcurl use the proxy for all
        // hosts instead of reading no_proxy from the environment.
        curl_easy_setopt(p, CURLOPT_NOPROXY, session.m_strBypass.c_str());
    }
    if (!connection.m_strUser.empty() || !connection.m_strPassword.empty()) {
        curl_easy_setopt(p, CURLOPT_USERNAME, connection.m_strUser.c_str());
        curl_easy_setopt(p, CURLOPT_PASSWORD, connection.m_strPassword.c_str());
    }
}

bool CHttpRequest::Send(const std::string& strHeaders, const std::string& strBody) {
    std::lock_guard<std::mutex> lock(m_mutexCalls);
    // Only a Prepared request can be sent, which makes a second Send fail.
    if (m_nState != EState::Prepared) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return false;
    }
    if (!AddHeaderLines(strHeaders)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Set here rather than in Prepare, since the list is complete only now. libcurl keeps the
    // pointer, so m_pHeaders has to outlive the transfer.
    curl_easy_setopt(m_pEasy, CURLOPT_HTTPHEADER, m_pHeaders);
    if (!strBody.empty()) {
        // CURLOPT_POSTFIELDS does not copy, so the member keeps the bytes alive after the caller's
        // string is gone. The explicit size lets the body contain zero bytes.
        m_strBody = strBody;
        curl_easy_setopt(m_pEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_strBody.size()));
        curl_easy_setopt(m_pEasy, CURLOPT_POSTFIELDS, m_strBody.data());
    }
    if (curl_multi_add_handle(m_pMulti, m_pEasy) != CURLM_OK) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return false;
    }
    // If Drive fails, the state stays at Sending, which both Send and Answered() refuse, so a
    // failed request can be neither repeated nor read.
    m_nState = EState::Sending;
    // Headers don't reach OnAnswerData, so this waits for the first byte of the body. An answer
    // without one, such as to HEAD, gets through because Drive also returns true when the transfer
    // ends well.
    if (!Drive([this] { return Buffered() > 0; })) return false;
    m_nState = EState::Answered;
    return true;
}

void CHttpRequest::AppendHeader(const std::string& strLine) {
    // Out of memory the list stays as it was, one header short.
    if (curl_slist* pList = curl_slist_append(m_pHeaders, strLine.c_str())) m_pHeaders = pList;
}

bool CHttpRequest::AddHeaderLines(const std::string& strHeaders) {
    std::size_t nStart = 0;
    while (nStart < strHeaders.size()) {
        std::size_t nEnd = strHeaders.find("\r\n", nStart);
        if (nEnd == std::string::npos) nEnd = strHeaders.size();
        const std::string strLine = strHeaders.substr(nStart, nEnd - nStart);
        // May step past the end after the last line, which the loop condition catches. For "A:
        // 1\r\nB: 2" (10 characters) nStart goes 0, 6, 12.
        nStart = nEnd + 2;
        // Skips empty lines, so a trailing CR LF is accepted and no blank line, which would end
        // the header block, is passed on.
        if (strLine.empty()) continue;
        if (!IsHeaderLine(strLine)) return false;
        AppendHeader(strLine);
    }
    return true;
}

bool CHttpRequest::QueryStatus(DWORD* pdwStatus) {
    std::lock_guard<std::mutex> lock(m_mutexCalls);
    if (!Answered()) return false;
    // libcurl writes a long through this pointer, so a DWORD must not be passed in its place.
    // After redirects the code is that of the last answer.
    long nStatus = 0;
    curl_easy_getinfo(m_pEasy, CURLINFO_RESPONSE_CODE, &nStatus);
    if (nStatus <= 0) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return false;
    }
    *pdwStatus = static_cast<DWORD>(nStatus);
    return true;
}

bool CHttpRequest::QueryDataAvailable(DWORD* pdwAvailable) {
    std::lock_guard<std::mutex> lock(m_mutexCalls);
    if (!Answered()) return false;
    // True with nothing buffered means the answer ended cleanly, and the count is then 0.
    if (!Drive([this] { return Buffered() > 0; })) return false;
    *pdwAvailable = static_cast<DWORD>(Buffered());
    return true;
}

bool CHttpRequest::Read(void* pBuffer, DWORD dwToRead, DWORD* pdwRead) {
    std::lock_guard<std::mutex> lock(m_mutexCalls);
    if (!Answered()) return false;
    auto* pOut = static_cast<char*>(pBuffer);
    DWORD dwRead = 0;
    while (dwRead < dwToRead) {
        // The clean end has to be caught here. Drive returns true for it with nothing buffered, so
        // without this check the loop would take 0 bytes for ever.
        if (Buffered() == 0 && TransferEnded() && m_nResult == CURLE_OK) break;
        // What arrived before a failure is handed out first; the failure comes
        // with the next read.
        if (!Drive([this] { return Buffered() > 0; })) {
            if (dwRead > 0) break;
            return false;
        }
        // Takes what is there, up to the space left. With 10 bytes wanted and 4 buffered it copies
        // 4, then goes round to wait for the other 6.
        const std::size_t nTake = std::min<std::size_t>(Buffered(), dwToRead - dwRead);
        std::memcpy(pOut + dwRead, m_strAnswer.data() + m_nReadPos, nTake);
        m_nReadPos += nTake;
        dwRead += static_cast<DWORD>(nTake);
        if (Buffered() == 0) {
            m_strAnswer.clear();
            m_nReadPos = 0;
        }
        // Comes after m_nReadPos has moved, because only then does Buffered() show the room. It
        // may also run OnAnswerData at once and change m_strAnswer, so the copy must be finished.
        Resume();
    }
    *pdwRead = dwRead;
    return true;
}

// Each pass looks at closing first, then at bReady, then at the end of the transfer. Bytes that
// arrived before a failure thus still count as ready, while a closed handle fails even with data
// buffered. The caller holds m_mutexCalls.
bool CHttpRequest::Drive(const std::function<bool()>& bReady) {
    for (;;) {
        if (IsClosed()) {
            // Taking the transfer out of its multi handle drops its connection now.
            if (!m_bDone) curl_multi_remove_handle(m_pMulti, m_pEasy);
            m_bDone = true;
            // Kept apart from m_nResult, which has no value from libcurl when the transfer is cut
            // off; SetFailure looks at this flag first.
            m_bCancelled = true;
            SetFailure();
            return false;
        }
        if (bReady()) return true;
        if (m_bDone) {
            if (m_nResult == CURLE_OK) return true;
            SetFailure();
            return false;
        }
        // A paused transfer delivers nothing, so waiting for data without this could last until
        // the timeout.
        Resume();
        int nRunning = 0;
        // Does what can be done now without blocking; the waiting happens in the poll below. A
        // failure of the multi handle itself brings no message, so the end is recorded by hand and
        // the next pass reports it as ERROR_NOT_ENOUGH_MEMORY.
        if (curl_multi_perform(m_pMulti, &nRunning) != CURLM_OK) {
            m_bDone = true;
            m_nResult = CURLE_OUT_OF_MEMORY;
            continue;
        }
        int nQueued = 0;
        while (CURLMsg* pMessage = curl_multi_info_read(m_pMulti, &nQueued))
            if (pMessage->msg == CURLMSG_DONE) {
                // The message is the only place where the transfer's result appears, so it is
                // saved before the queue moves on.
                m_bDone = true;
                m_nResult = pMessage->data.result;
            }
        // Back to the top without polling, since there the outcome is turned into the return value
        // and the last error.
        if (bReady() || m_bDone) continue;
        curl_multi_poll(m_pMulti, nullptr, 0, kPollSliceMs, nullptr);
    }
}

void CHttpRequest::Resume() {
    if (!m_bPaused || Buffered() >= kAnswerBufferBytes) return;
    // Cleared before the call, because curl_easy_pause may run OnAnswerData from inside, and that
    // may pause again. Clearing it afterwards would lose the new pause, and the transfer would
    // never be resumed.
    m_bPaused = false;
    curl_easy_pause(m_pEasy, CURLPAUSE_CONT);
}

bool CHttpRequest::Answered() const {
    if (m_nState == EState::Answered) return true;
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
}

void CHttpRequest::SetFailure() const {
    SetLastError(m_bCancelled ? ERROR_INTERNET_OPERATION_CANCELLED : InternetErrorOf(m_nResult));
}

std::size_t CHttpRequest::OnAnswerData(char* pData, std::size_t nSize, std::size_t nCount, void* pThis) {
    auto* pRequest = static_cast<CHttpRequest*>(pThis);
    // Looks at what is already held, not at the size of the new piece: with 65535 bytes waiting a
    // piece is still taken whole, with 65536 it is put off.
    if (pRequest->Buffered() >= kAnswerBufferBytes) {
        // Held until the caller reads; libcurl offers the same data again then.
        pRequest->m_bPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    try {
        // Drops the part already read before adding more, so the string does not grow with the
        // whole length of the answer. Text and position change together, which leaves Buffered()
        // the same even if the append then throws.
        if (pRequest->m_nReadPos > 0) {
            pRequest->m_strAnswer.erase(0, pRequest->m_nReadPos);
            pRequest->m_nReadPos = 0;
        }
        pRequest->m_strAnswer.append(pData, nSize * nCount);
    } catch (const std::bad_alloc&) {
        // Nothing may be thrown through libcurl; taking nothing ends the transfer.
        return 0;
    }
    // Any other count than the one offered would make libcurl end the transfer with a write error.
    return nSize * nCount;
}
