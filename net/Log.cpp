/*
 * Turns tagged messages into request paths and sends them to the server from a thread of their
 * own. Record formats on the caller's thread, queues the path in m_Pending under m_csPending and
 * sets m_hDataEvent; LogUploadThread then empties the queue through TakePending and Upload until
 * m_hStopEvent ends it. Failed assertions reach the newest CLog through s_pAssertLog, which the
 * destructor withdraws before it stops the thread. LogSystemInfo records facts about the device
 * and derives g_DeviceQuirks from its OEM text.
 */
#include "net/Log.h"

#include <atomic>
#include <cstdarg>
#include <new>
#include <string>

#include "base/Assert.h"
#include "base/Utf.h"
#include "net/LogRecord.h"
#include "net/ServerConnection.h"
#include "net/UpdateFile.h"
#include "platform/device/DeviceInfo.h"
#include "platform/fs/DeviceFs.h"
#include "platform/inet/Inet.h"

// Zero until LogSystemInfo has compared the OEM text; code that depends on a quirk must run after
// it.
std::uint32_t g_DeviceQuirks = 0;

namespace {

constexpr char16_t kLogFilePath[] = u"Program Files\\Moxel\\moxel.txt";

// The log that failed assertions go to: the newest one alive.
std::atomic<CLog*> s_pAssertLog{nullptr};

// Room for the OEM text, in wide characters.
constexpr int kOemInfoChars = 260;

struct CQuirkDevice {
    const char16_t* pszOemInfo;
    std::uint32_t nQuirk;
};
constexpr CQuirkDevice s_quirkDevices[] = {
    {u"qtek 8310", kQuirkQtek8310},
    {u"sgh-i900", kQuirkSghI900},
};

// Folds A to Z only; other letters are compared as they stand.
char16_t FoldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whole texts, letters compared without their case.
bool EqualsIgnoringCase(const char16_t* pszA, const char16_t* pszB) {
    for (; *pszA != u'\0' && *pszB != u'\0'; ++pszA, ++pszB)
        if (FoldCase(*pszA) != FoldCase(*pszB)) return false;
    // The loop stops at the end of the shorter text, so the two are equal only if both have ended
    // here.
    return *pszA == *pszB;
}

// A wide text as UTF-8, the form log messages carry wide texts in; a lone
// surrogate becomes U+FFFD.
std::string WideToLogText(const char16_t* pszText) { return Utf16ToUtf8Lossy(pszText); }

void RecordAssertion(const char* pszExpression, const char* pszFile, int nLine) {
    // The acquire pairs with the release store in Open, so the log's lock and events are seen
    // fully set up.
    CLog* pLog = s_pAssertLog.load(std::memory_order_acquire);
    if (pLog != nullptr) pLog->Record("ASSERT", "%s, %s(%d)", pszExpression, pszFile, nLine);
}

}  // namespace

CLog::CLog(bool bUploadEnabled) { Open(bUploadEnabled); }

// m_bOwnsConnection is false before Open runs, so Open creates the events but neither a connection
// nor a thread. Records are dropped until m_hConnect is set.
CLog::CLog(bool bUploadEnabled, HANDLE hConnection) : m_bOwnsConnection(false) {
    Open(bUploadEnabled);
    m_hConnect = hConnection;
}

void CLog::Open(bool bUploadEnabled) {
    // The file is created empty on every start (text mode is the same as binary here).
    m_pFile = OpenDeviceFile(kLogFilePath, "w");
    InitializeCriticalSection(&m_csPending);
    m_bUploadEnabled = bUploadEnabled;
    m_RunId = GetTickCount();
    if (m_bUploadEnabled) {
        if (m_bOwnsConnection) {
            OpenUpload();
        } else {
            m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            m_hDataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        }
    }
    // Published last: an assertion may call Record as soon as the pointer is visible, and by then
    // the lock and the events must exist.
    s_pAssertLog.store(this, std::memory_order_release);
    SetAssertSink(&RecordAssertion);
}

void CLog::OpenUpload() {
    m_hInternet = OpenInternet();
    if (m_hInternet != nullptr) m_hConnect = ConnectToProductServer(m_hInternet);
    if (m_hInternet == nullptr || m_hConnect == nullptr) Trace("Couldn't connect to the Internet");
    m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hDataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Started after both events exist, since the thread copies their handles once at its start. It
    // also runs without a connection; Record then queues nothing and the thread waits for the stop
    // event.
    m_hUploadThread = CreateThread(nullptr, 0, LogUploadThread, this, 0, nullptr);
}

// EndNetworkThread gets a callback for a thread that does not end by itself. The callback closes
// the connection handles, and bRan keeps them from being closed a second time below.
void CLog::CloseUpload() {
    struct CCancel {
        CLog* pLog;
        bool bRan;
    } cancel{this, false};
    if (m_hUploadThread != nullptr) {
        EndNetworkThread(m_hUploadThread, m_hStopEvent, [](void* pContext) {
            // The thread is held up by the network: what it has not sent yet goes,
            // and closing its connection ends the request in progress.
            CCancel* pCancel = static_cast<CCancel*>(pContext);
            pCancel->bRan = true;
            pCancel->pLog->FreePending();
            if (pCancel->pLog->m_hConnect != nullptr) InternetCloseHandle(pCancel->pLog->m_hConnect);
            if (pCancel->pLog->m_hInternet != nullptr) InternetCloseHandle(pCancel->pLog->m_hInternet);
        }, &cancel);
        CloseHandle(m_hUploadThread);
    }
    if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
    if (m_hDataEvent != nullptr) CloseHandle(m_hDataEvent);
    // A connection given by a test stays the test's.
    if (m_bOwnsConnection && !cancel.bRan) {
        if (m_hConnect != nullptr) InternetCloseHandle(m_hConnect);
        if (m_hInternet != nullptr) InternetCloseHandle(m_hInternet);
    }
}

CLog::~CLog() {
    CLog* pSelf = this;
    // Withdraws the sink only if this log is still the newest; an older log destroyed later leaves
    // its successor in place. It comes before the teardown so that later assertions do not find a
    // log whose lock is gone.
    if (s_pAssertLog.compare_exchange_strong(pSelf, nullptr, std::memory_order_acq_rel)) SetAssertSink(nullptr);

    // The thread takes m_csPending in TakePending, so it has to end before the lock is deleted.
    CloseUpload();
    DeleteCriticalSection(&m_csPending);
    if (m_pFile != nullptr) std::fclose(m_pFile);
    // The records still queued are freed unsent, from the front.
    while (!m_Pending.empty()) m_Pending.pop_front();
}

void CLog::FreePending() {
    std::deque<std::unique_ptr<char16_t[]>> pending;
    EnterCriticalSection(&m_csPending);
    // The swap keeps the lock short: the records are freed after it is released.
    pending.swap(m_Pending);
    LeaveCriticalSection(&m_csPending);
    while (!pending.empty()) pending.pop_front();
}

void CLog::Record(const char* pszTag, const char* pszFormat, ...) {
    if (!m_bUploadEnabled || m_hConnect == nullptr) return;

    char szMessage[kLogBufferChars];
    std::va_list args;
    va_start(args, pszFormat);
    FormatLogMessage(szMessage, pszFormat, args);
    va_end(args);

    std::unique_ptr<char16_t[]> pPath(new (std::nothrow) char16_t[kLogBufferChars]());
    if (!pPath) return;
    FormatLogPath(pPath.get(), m_RunId, pszTag, szMessage);

    EnterCriticalSection(&m_csPending);
    // When the queue is full the new record is dropped and the older ones stay.
    const bool bQueued = m_Pending.size() < kMaxPendingRecords;
    if (bQueued) m_Pending.push_back(std::move(pPath));
    LeaveCriticalSection(&m_csPending);
    if (bQueued) SetEvent(m_hDataEvent);
}

void CLog::Upload(const char16_t* pszPath) {
    HINTERNET hRequest = HttpOpenRequestW(m_hConnect, nullptr, pszPath, nullptr, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (hRequest == nullptr) return;
    // Neither the result nor the answer matters: a failed record is lost.
    HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0);
    InternetCloseHandle(hRequest);
}

DWORD LogUploadThread(LPVOID pParameter) {
    CLog* pLog = static_cast<CLog*>(pParameter);
    const HANDLE ahEvents[] = {pLog->m_hStopEvent, pLog->m_hDataEvent};
    constexpr DWORD kDataSignalled = WAIT_OBJECT_0 + 1;
    // The stop event has index 0, and the lowest signalled index is reported, so stop wins when
    // both are set.
    if (WaitForMultipleObjects(2, ahEvents, FALSE, INFINITE) != kDataSignalled) return 0;
    for (;;) {
        // The stop event is looked at only once the queue is empty.
        if (std::unique_ptr<char16_t[]> pPath = pLog->TakePending()) {
            pLog->Upload(pPath.get());
            continue;
        }
        // The data event resets itself and several SetEvent calls may merge into one wake-up, so
        // the queue is emptied before each wait.
        if (WaitForMultipleObjects(2, ahEvents, FALSE, INFINITE) != kDataSignalled) return 0;
    }
}

// Returns null for an empty queue, which tells the thread to wait. The lock covers only the
// removal, so Record is not held up during a request.
std::unique_ptr<char16_t[]> CLog::TakePending() {
    std::unique_ptr<char16_t[]> pPath;
    EnterCriticalSection(&m_csPending);
    if (!m_Pending.empty()) {
        pPath = std::move(m_Pending.front());
        m_Pending.pop_front();
    }
    LeaveCriticalSection(&m_csPending);
    return pPath;
}

// The quirks are set even when uploading is off, since Record then simply returns.
void LogSystemInfo(CLog& log) {
    char szVersion[32];
    std::snprintf(szVersion, sizeof szVersion, "%d.%d.%d", kOwnVersionMajor, kOwnVersionMinor, kOwnVersionBuild);
    log.Record("AppVersion", "%s", szVersion);

    OSVERSIONINFOW info{};
    // GetVersionExW requires the structure's size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExW(&info))
        log.Record("OSVersion", "%d.%d.%d", static_cast<int>(info.dwMajorVersion),
                   static_cast<int>(info.dwMinorVersion), static_cast<int>(info.dwBuildNumber));

    char16_t szOemInfo[kOemInfoChars] = {};
    if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof szOemInfo, szOemInfo, 0)) szOemInfo[0] = u'\0';
    szOemInfo[kOemInfoChars - 1] = u'\0';
    // Wide texts travel in log messages as UTF-8.
    log.Record("OEMInfo", "%s", WideToLogText(szOemInfo).c_str());

    log.Record("DispSize", "%dx%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

    for (const CQuirkDevice& device : s_quirkDevices)
        if (EqualsIgnoringCase(szOemInfo, device.pszOemInfo)) g_DeviceQuirks |= device.nQuirk;
}
