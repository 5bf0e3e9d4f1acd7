#include "net/UpdateChecker.h"

#include "net/ServerConnection.h"
#include "net/ServerHost.h"
#include "net/UpdateFile.h"
#include "platform/kernel/Kernel.h"
#include "platform/ui/MessageQueue.h"

#include <memory>
#include <new>

namespace {

constexpr char16_t kUpdateFilePath[] = u"/download/winmobile.txt";
constexpr DWORD kStatusOk = 200;

// Closes the session if the destructor has not taken it out to close it itself.
void CloseCheckInternet(std::atomic<HINTERNET>* phInternet, HINTERNET hInternet) {
    if (phInternet == nullptr) {
        InternetCloseHandle(hInternet);
        return;
    }
    if (phInternet->exchange(nullptr) != nullptr) InternetCloseHandle(hInternet);
}

// Steps 4 to 8 of a check, on an open connection.
bool ReadUpdateFile(HINTERNET hConnect, char16_t* pszAddress) {
    HINTERNET hRequest = HttpOpenRequestW(hConnect, nullptr, kUpdateFilePath, nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (hRequest == nullptr) return false;
    bool bNewer = false;
    DWORD dwStatus = 0;
    DWORD dwStatusSize = sizeof dwStatus;
    DWORD dwAvailable = 0;
    // A missing file (any answer but 200) is a failed check, like no network.
    if (HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0) &&
        HttpQueryInfoW(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &dwStatus, &dwStatusSize,
                       nullptr) &&
        dwStatus == kStatusOk && InternetQueryDataAvailable(hRequest, &dwAvailable, 0, 0)) {
        // Only what the first query reported is read, as one piece; the reading
        // stops at the first zero, so the extra byte ends the text.
        std::unique_ptr<char[]> pBuffer(new (std::nothrow) char[dwAvailable + 1]());
        DWORD dwRead = 0;
        if (pBuffer && InternetReadFile(hRequest, pBuffer.get(), dwAvailable, &dwRead))
            bNewer = FindNewerVersion(std::string_view(pBuffer.get(), dwRead), GetProductServerHost(), pszAddress);
    }
    InternetCloseHandle(hRequest);
    return bNewer;
}

}  // namespace

bool CheckForUpdate(char16_t* pszAddress, std::atomic<HINTERNET>* phInternet) {
    pszAddress[0] = u'\0';
    HINTERNET hInternet = OpenInternet();
    if (hInternet == nullptr) return false;
    if (phInternet != nullptr) phInternet->store(hInternet);
    bool bNewer = false;
    if (HINTERNET hConnect = ConnectToProductServer(hInternet)) {
        bNewer = ReadUpdateFile(hConnect, pszAddress);
        InternetCloseHandle(hConnect);
    }
    CloseCheckInternet(phInternet, hInternet);
    if (!bNewer) pszAddress[0] = u'\0';
    return bNewer;
}

DWORD UpdateThreadProc(LPVOID pParameter) {
    CUpdateChecker* pChecker = static_cast<CUpdateChecker*>(pParameter);
    const HANDLE ahEvents[] = {pChecker->m_hStopEvent, pChecker->m_hCheckEvent};
    for (;;) {
        if (WaitForMultipleObjects(2, ahEvents, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        char16_t szAddress[kDownloadAddressChars] = {};
        const bool bNewer = CheckForUpdate(szAddress, &pChecker->m_hCheckInternet);
        SendMessageW(*pChecker->m_phWndMain, WM_UPDATE_RESULT, bNewer ? 1 : 0, reinterpret_cast<LPARAM>(szAddress));
    }
}

CUpdateChecker::CUpdateChecker(const HWND* phWndMain) : m_phWndMain(phWndMain) {
    m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hCheckEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hStopEvent != nullptr && m_hCheckEvent != nullptr)
        m_hThread = CreateThread(nullptr, 0, UpdateThreadProc, this, 0, nullptr);
}

CUpdateChecker::~CUpdateChecker() {
    if (m_hThread != nullptr && m_hStopEvent != nullptr) {
        EndNetworkThread(m_hThread, m_hStopEvent, [](void* pThis) {
            // A check held up by the network: closing its session ends it.
            auto* pChecker = static_cast<CUpdateChecker*>(pThis);
            if (HINTERNET hInternet = pChecker->m_hCheckInternet.exchange(nullptr)) InternetCloseHandle(hInternet);
        }, this);
    }
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
    if (m_hCheckEvent != nullptr) CloseHandle(m_hCheckEvent);
}
