#pragma once
// Kernel objects of the device: handles, events, waits, threads, critical
// sections, time, and point-to-point message queues.
//
// Every handle names an entry of one process-wide handle table. The table owns
// its objects through reference counts: a wait in progress holds its own
// reference, so CloseHandle during the wait ends the handle but not the wait.
// A handle value is never reused, so a closed or made-up handle is refused with
// ERROR_INVALID_HANDLE instead of reaching another object.
//
// Waits are "wait for any" only. A wait that finds several objects signalled
// takes the one with the lowest index. An auto-reset event that is set while
// threads wait releases exactly one of them (the one that has waited longest)
// and is clear again; set while nobody waits, it stays signalled until one
// wait takes it. A manual-reset event releases every waiter and stays set.
// All calls are safe from any thread.

#include "base/Errors.h"
#include "base/Types.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;

// The operations of EventModify.
constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// The calling thread's last error, as the failing call left it.
DWORD GetLastError();
void SetLastError(DWORD dwError);

// Ends the handle. The object lives on while a wait still uses it. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not open.
BOOL CloseHandle(HANDLE hObject);

// Events. Names are not supported: a named event is refused with ERROR_NOT_SUPPORTED.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES pAttributes, BOOL bManualReset, BOOL bInitialState, LPCWSTR pszName);
BOOL EventModify(HANDLE hEvent, DWORD dwFunction);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
// Releases the threads waiting at this moment (all of them for a manual-reset
// event, one for an auto-reset event) and leaves the event clear.
BOOL PulseEvent(HANDLE hEvent);

// Waits. bWaitAll must be FALSE (waiting for all is refused with
// ERROR_INVALID_PARAMETER). Returns WAIT_OBJECT_0 + index, WAIT_TIMEOUT, or
// WAIT_FAILED with the reason in GetLastError().
DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll, DWORD dwMilliseconds);

// Threads. The handle is signalled once the procedure has returned; its exit
// code is STILL_ACTIVE until then. Only dwCreationFlags 0 is supported.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID pParameter);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES pAttributes, DWORD dwStackSize, LPTHREAD_START_ROUTINE pfnStart,
                    LPVOID pParameter, DWORD dwCreationFlags, LPDWORD pdwThreadId);
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD pdwExitCode);
DWORD GetCurrentThreadId();

// Recursive critical sections. The owner may enter again; each Enter needs its
// Leave. Using a section that was never initialised, or was deleted, and a
// Leave by a thread that does not hold the section, are reported by ASSERT
// and do nothing.
struct CRITICAL_SECTION {
    void* pImplementation;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION pSection);
void DeleteCriticalSection(LPCRITICAL_SECTION pSection);
void EnterCriticalSection(LPCRITICAL_SECTION pSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION pSection);
void LeaveCriticalSection(LPCRITICAL_SECTION pSection);

// Time. GetTickCount counts milliseconds from an arbitrary start and wraps
// after about 49.7 days.
void Sleep(DWORD dwMilliseconds);
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* pTime);
void GetSystemTime(SYSTEMTIME* pTime);
// FALSE with ERROR_INVALID_PARAMETER for a date or time out of range; the day
// of the week is ignored. Years 1601 to 30827.
BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime);
BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime);

// Point-to-point message queues. A queue has handles for reading and for
// writing; CreateMsgQueue gives one end and OpenMsgQueue another end of the
// same queue. A read handle is signalled while a message is pending, a write
// handle while there is room. A queue whose readers are all closed refuses
// writes with ERROR_PIPE_NOT_CONNECTED, unless it allows broken pipes.
struct MSGQUEUEOPTIONS {
    DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS), 20
    DWORD dwFlags;        // MSGQUEUE_NOPRECOMMIT, MSGQUEUE_ALLOW_BROKEN
    DWORD dwMaxMessages;  // 0: no fixed limit
    DWORD cbMaxMessage;   // largest message in bytes, at least 1
    BOOL bReadAccess;     // TRUE: the handle reads; FALSE: it writes
};
using LPMSGQUEUEOPTIONS = MSGQUEUEOPTIONS*;
constexpr DWORD MSGQUEUE_NOPRECOMMIT = 1;
constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 2;
constexpr DWORD MSGQUEUE_MSGALERT = 1;

// Names are not supported (ERROR_NOT_SUPPORTED).
HANDLE CreateMsgQueue(LPCWSTR pszName, LPMSGQUEUEOPTIONS pOptions);
// Opens another end of the queue behind hQueue, with the access in pOptions
// (the other fields are ignored). hSourceProcess is ignored.
HANDLE OpenMsgQueue(HANDLE hSourceProcess, HANDLE hQueue, LPMSGQUEUEOPTIONS pOptions);
// Takes the oldest message. A message larger than cbBufferSize stays queued and
// the call fails with ERROR_INSUFFICIENT_BUFFER. On a time-out: ERROR_TIMEOUT.
BOOL ReadMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbBufferSize, LPDWORD pcbRead, DWORD dwTimeout,
                  DWORD* pdwFlags);
BOOL WriteMsgQueue(HANDLE hQueue, LPVOID pBuffer, DWORD cbDataSize, DWORD dwTimeout, DWORD dwFlags);
BOOL CloseMsgQueue(HANDLE hQueue);
