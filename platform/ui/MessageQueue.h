#pragma once
// Message queues, the message loop, sent messages across threads and timers.
//
// Every thread that touches a window gets its own queue, created on first use;
// any thread may post to it. The model:
//   - PostMessageW appends to the queue of the thread that owns the window. The
//     message keeps only the HWND value; the window is looked up when the message
//     is dispatched, so messages for a window destroyed meanwhile are dropped.
//   - SendMessageW on the owner thread calls the procedure directly. From any
//     other thread it hands the message to the owner and blocks until the owner
//     has handled it and returns the procedure's result. The owner handles sent
//     messages whenever it waits for messages: in its main loop, inside a modal
//     dialog's or message box's loop, and while it is itself blocked sending to
//     another thread (so two threads sending to each other do not deadlock).
//   - The loop takes pending messages out under the queue's lock and runs them
//     after releasing it, so a handler may post or send again freely.
//   - WM_TIMER and WM_PAINT are generated when nothing else is pending: timers
//     when due, painting when the screen needs a redraw.
//   - Modal loops (dialogs, message boxes) nest on the same thread; WM_QUIT ends
//     the innermost loop and is posted again for the loop outside it.

#include "platform/ui/UiTypes.h"

BOOL GetMessageW(MSG* pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessageW(MSG* pMsg, HWND hWnd, UINT uMsgFilterMin, UINT uMsgFilterMax, UINT uRemove);
// Always FALSE: the phone's keys type no characters, so no WM_CHAR is made.
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DispatchMessageW(const MSG* pMsg);

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// Timers fire as WM_TIMER on the window's thread, at most once per due time;
// SetTimer with an existing identifier restarts that timer. Returns the
// identifier, or 0 for a window that does not exist.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT uElapse, TIMERPROC pfnTimer);
BOOL KillTimer(HWND hWnd, UINT_PTR nIdEvent);

DWORD GetMessageTime();
