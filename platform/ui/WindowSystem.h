#pragma once
// Internal to platform/ui: the window table, the per-thread queues and the
// helpers the module's files share. Nothing outside platform/ui includes this.
//
// Locking: one recursive lock guards the window table (every window's data, the
// z-order, focus and activation). Window procedures are never called while it
// is held: callers copy what they need out under the lock, release it and then
// call. Each thread queue has its own plain mutex, always taken after (never
// around) the table lock.

#include "platform/ui/UiTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

enum class EWindowKind { Normal, Dialog, Static, Button, Edit, ListBox, MenuBar, MessageBox };

struct CWindowData {
    HWND m_hWnd = nullptr;
    std::u16string m_strClass;
    EWindowKind m_eKind = EWindowKind::Normal;
    WNDPROC m_pfnProc = nullptr;
    DLGPROC m_pfnDlgProc = nullptr;
    LONG_PTR m_nUserData = 0;
    LONG_PTR m_nDlgUser = 0;
    LONG_PTR m_nMsgResult = 0;
    HWND m_hParent = nullptr;  // the parent of a child window
    HWND m_hOwner = nullptr;   // the owner of a top-level window
    std::vector<HWND> m_vChildren;
    DWORD m_dwStyle = 0;
    DWORD m_dwExStyle = 0;
    RECT m_rc{};
    std::u16string m_strText;
    int m_nId = 0;
    std::thread::id m_idThread;
    HINSTANCE m_hInstance = nullptr;
    HBRUSH m_hbrBackground = nullptr;
    bool m_bCreated = false;  // WM_CREATE has been handled; painting may begin
    // List boxes.
    std::vector<LPARAM> m_vItems;
    std::vector<std::u16string> m_vItemTexts;
    int m_nCurSel = -1;
    int m_nTopIndex = 0;
    int m_nItemHeight = 0;
    // Multi-line edits: the first line shown.
    int m_nScrollLine = 0;
    // Pictures.
    unsigned m_nImageId = 0;
    // Soft-key bars.
    HMENU m_hMenu = nullptr;
    // Dialogs.
    bool m_bDialogEnded = false;
    INT_PTR m_nDialogResult = 0;
    HWND m_hLastFocus = nullptr;
    // Message boxes.
    UINT m_uBoxType = 0;
    std::u16string m_strCaption;
};

// A message handed from one thread to the owner of a window; the sender waits
// on its own queue until m_bDone.
class CThreadQueue;
struct CSentMessage {
    HWND m_hWnd;
    UINT m_uMsg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_nResult = 0;
    bool m_bDone = false;
    std::shared_ptr<CThreadQueue> m_pSender;
};

struct CTimer {
    HWND m_hWnd;
    UINT_PTR m_nId;
    UINT m_uElapse;
    TIMERPROC m_pfnProc;
    std::chrono::steady_clock::time_point m_tDue;
};

class CThreadQueue {
public:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<MSG> m_dqPosted;
    std::deque<CSentMessage*> m_dqSent;
    std::deque<std::function<void()>> m_dqTasks;
    std::vector<CTimer> m_vTimers;
    bool m_bQuit = false;
    int m_nQuitCode = 0;
    bool m_bAlive = true;
    std::thread::id m_idThread;
    DWORD m_dwLastTime = 0;

    void Wake() { m_cv.notify_all(); }
};

// The queue of the calling thread (created on first use) and of another thread
// (null once that thread has ended).
std::shared_ptr<CThreadQueue> CurrentQueue();
std::shared_ptr<CThreadQueue> QueueOf(std::thread::id idThread);

// Runs a function on a thread's message loop (the next time it waits for
// messages). False when that thread has no queue.
bool PostTask(std::thread::id idThread, std::function<void()> fnTask);

class CWindowTable {
public:
    static CWindowTable& Get();

    std::recursive_mutex m_cs;
    std::map<std::uintptr_t, std::unique_ptr<CWindowData>> m_mapWindows;
    std::vector<HWND> m_vZOrder;  // top-level windows, bottom first
    std::uintptr_t m_nNextId = 1;
    HWND m_hActive = nullptr;
    HWND m_hFocus = nullptr;
    HWND m_hForeground = nullptr;

    // Requires m_cs. Null for a stale or unknown handle.
    CWindowData* Find(HWND hWnd);
    HWND NewHandle();
};

// Handles are small numbers shifted by two, so callers may set the low bits
// (as in SetForegroundWindow(h | 1)) and still name the same window.
inline std::uintptr_t HandleKey(HWND hWnd) { return reinterpret_cast<std::uintptr_t>(hWnd) & ~std::uintptr_t(3); }

// Creates a window's record without sending WM_CREATE (dialogs send
// WM_INITDIALOG instead); FinishCreate then lets it be painted, activated and
// published.
HWND CreateWindowRecord(LPCWSTR pszClass, DWORD dwExStyle, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int w,
                        int h, HWND hParent, int nId, HINSTANCE hInstance);
void FinishCreate(HWND hWnd);

// Calls the window's procedure on this thread (the window must belong to it);
// 0 for a window that no longer exists.
LRESULT CallProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The built-in window procedures.
LRESULT DialogWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuBarProc(HWND, UINT, WPARAM, LPARAM);
void RegisterBuiltinClasses();

// Screen bookkeeping (Screen.cpp).
void MarkScreenDirty();
void RecomputeActivation();
bool OtherProgramInFront();
void SetOtherProgramFlag(bool bInFront);
// Routes one key of the phone on the calling (user-interface) thread.
void RouteKey(UINT uVk, bool bDown);
// Paint pass: lets BeginPaint of hWnd draw into the frame being composed.
struct CPaintTarget {
    HWND m_hWnd = nullptr;
    RECT m_rcScreen{};  // the window's rectangle on the screen
    RECT m_rcClip{};    // what of it is visible
};
const CPaintTarget* CurrentPaintTarget();

// Menus (Menu.cpp).
bool IsPopupOpen();
void HandlePopupKey(UINT uVk);
void ClosePopups();
void OpenPopup(HWND hOwner, HMENU hMenu);
void PaintPopups();
void ClosePopupsOf(HWND hOwner);
// The soft-key bar that the window shows, or null.
HWND VisibleBarOf(HWND hOwner);
// Soft key 0 (left) or 1 (right) of a bar: opens its popup or sends its command.
void PressSoftKey(HWND hBar, int nKey);
int SoftKeyBarHeight();
// Creates a soft-key bar window for an owner, showing hMenu (which it then owns).
HWND CreateSoftKeyBar(HWND hOwner, HMENU hMenu, bool bVisible);
// Runs a full-screen box with a caption, a text and up to two soft keys as a
// modal loop; returns the identifier of the key chosen (or nQuitResult when
// the program quits meanwhile).
struct CBoxKey {
    LPCWSTR m_pszText;
    int m_nId;
};
int RunModalBox(HWND hOwner, const std::u16string& strCaption, const std::u16string& strText, const CBoxKey* pKeys,
                int nKeys, int nBackId, int nQuitResult);
LRESULT MessageBoxProc(HWND, UINT, WPARAM, LPARAM);

// Dialog layout (Dialog.cpp): dialog base units for the screen's font.
int DialogBaseX();
int DialogBaseY();

// Moves keyboard focus to the next (or previous) tab stop among a dialog's
// controls; false when there is none.
bool MoveDialogFocus(HWND hFrom, bool bForward);

std::u16string ToU16(const std::string& str);
std::string ToU8(const std::u16string& str);
std::size_t WideLength(LPCWSTR psz);

}  // namespace ui
