#pragma once
// CLog: the application's diagnostic log, one instance g_Log.
//
// Record turns a tagged printf-style record into a request path (LogRecord.h) and
// queues it for the upload to the product server; that happens only on the first
// run of the application and only with a connection, otherwise a record costs one
// test. Trace has no output at all. A failed ASSERT becomes an "ASSERT" record: the
// log installs itself as the assertion sink while it lives.
//
// Record may be called from any thread. The queue is the only state shared with the
// upload thread; m_csPending guards it and is held only for one append or one
// removal, never while formatting. Everything else is written during construction,
// before other threads exist, and only read afterwards.
//
// On a first run the log opens the connection to the product server and starts
// the upload thread (LogUploadThread), which sends the queued request paths one
// after another as GET requests with the user agent "Moxel Scanner", without
// looking at the answers and without retrying. The queue holds at most
// kMaxPendingRecords records: a first run on a network that hangs cannot grow
// memory without limit; a record that finds the queue full is dropped, so the
// first records (the device's identity) are the ones that wait.
//
// At destruction the upload thread is stopped and given the exit limit to end;
// a thread still held up by the network then has the records still queued freed
// under it and its connection closed, which ends the request in progress at
// once, so that the thread never outlives the log.
//
// At construction the log also creates the local log file moxel.txt in the
// application's folder, empty; nothing is ever written to it.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>

#include "base/Types.h"
#include "platform/kernel/Kernel.h"

// Twice the records a first run makes by design (the device's identity, one per
// capture format and filter of the first graph, the camera's abilities), so a few
// dozen assertion records still fit; 128 buffers are 256 KB.
constexpr std::size_t kMaxPendingRecords = 128;

class CLog {
public:
    // bUploadEnabled is the application's first-run flag.
    explicit CLog(bool bUploadEnabled);
    // For tests: a log that queues records as if connected through hConnection, a
    // handle that stays the caller's. No upload thread runs and nothing is sent.
    CLog(bool bUploadEnabled, HANDLE hConnection);
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Queues "/log/add/<run id>/<tag>/?data=<message>" on a first run with a
    // connection; drops the record unformatted otherwise.
    void Record(const char* pszTag, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));

    // Accepted and discarded.
    void Trace(const char* /*pszFormat*/, ...) const {}

    // The upload's side of the queue: the oldest request path (kLogBufferChars wide
    // characters, zero-terminated), now the caller's; nullptr when the queue is empty.
    std::unique_ptr<char16_t[]> TakePending();

    // ---- State ----
    std::FILE* m_pFile = nullptr;
    CRITICAL_SECTION m_csPending{};
    std::uint32_t m_RunId = 0;
    bool m_bUploadEnabled = false;
    HANDLE m_hInternet = nullptr;
    HANDLE m_hConnect = nullptr;
    HANDLE m_hUploadThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hDataEvent = nullptr;
    std::deque<std::unique_ptr<char16_t[]>> m_Pending;

    // Sends one request path and forgets the answer. Upload thread only.
    void Upload(const char16_t* pszPath);

private:
    void Open(bool bUploadEnabled);
    void OpenUpload();
    void CloseUpload();
    // Frees every queued record unsent.
    void FreePending();
    bool m_bOwnsConnection = true;
};

// The upload thread: pLog is the CLog. Waits for records and sends them, oldest
// first, until the stop event ends a wait.
DWORD LogUploadThread(LPVOID pLog);

// The application's log. It is defined with the other global objects of the
// program, right after the application object whose first-run flag it copies.
extern CLog g_Log;

// The device-quirk word handed to the grayscale filter: bit 0 for the "qtek 8310",
// bit 1 for the "sgh-i900". Written only by LogSystemInfo, at start-up.
extern std::uint32_t g_DeviceQuirks;

constexpr std::uint32_t kQuirkQtek8310 = 1u << 0;
constexpr std::uint32_t kQuirkSghI900 = 1u << 1;

// Records the application version, the OS version (when it can be read), the OEM
// text and the screen size into log, and sets the quirk bit of a device whose OEM
// text is one of the quirk names, ignoring case. The start-up sequence calls it
// once, on a first run, after the main window exists.
void LogSystemInfo(CLog& log);

