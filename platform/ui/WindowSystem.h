#pragma once
// Internal to platform/ui: the window table, which holds every window's record,
// the z-order, the focus and the activation. Nothing outside platform/ui
// includes this.
//
// Locking: one recursive lock guards the whole table. Window procedures are
// never called while it is held: callers copy what they need out under the
// lock, release it and then call. Thread queues have locks of their own, always
// taken after (never around) this one (see ThreadQueue.h).

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ui {

enum class EWindowKind { Normal, Dialog, Static, Button, Edit, ListBox, MenuBar, MessageBox };

// How a modal window (a dialog or a message box) ended, once it has.
struct CModalData {
    bool m_bEnded = false;
    INT_PTR m_nResult = 0;
};

// What only dialogs keep: the dialog procedure and the slots of its window.
struct CDialogData {
    DLGPROC m_pfnDlgProc = nullptr;
    LONG_PTR m_nDlgUser = 0;
    LONG_PTR m_nMsgResult = 0;
    CModalData m_modal;
};

// Message boxes: the caption above the text, the answer the back key gives.
struct CMessageBoxData {
    std::u16string m_strCaption;
    int m_nBackId = 0;
    CModalData m_modal;
};

// Static texts and pictures, buttons and edits.
struct CControlData {
    unsigned m_nImageId = 0;  // pictures: the bitmap resource shown
    int m_nScrollLine = 0;    // multi-line edits: the first line shown
};

struct CListBoxData {
    std::vector<LPARAM> m_vItems;
    std::vector<std::u16string> m_vItemTexts;
    int m_nCurSel = -1;
    int m_nTopIndex = 0;
    int m_nItemHeight = 0;
};

// Soft-key bars: the menu shown, which the bar owns.
struct CMenuBarData {
    HMENU m_hMenu = nullptr;
};

// One window's record: what every window has, and what its kind adds.
struct CWindowData {
    HWND m_hWnd = nullptr;
    std::u16string m_strClass;
    EWindowKind m_eKind = EWindowKind::Normal;
    WNDPROC m_pfnProc = nullptr;
    LONG_PTR m_nUserData = 0;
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
    bool m_bCreated = false;     // WM_CREATE has been handled; painting may begin
    HWND m_hLastFocus = nullptr;  // top-level windows: the window inside that had the focus last
    std::variant<std::monostate, CDialogData, CMessageBoxData, CControlData, CListBoxData, CMenuBarData> m_kindData;

    // The kind's own part; null when the window is of another kind.
    template <typename T>
    T* As() {
        return std::get_if<T>(&m_kindData);
    }
    // Dialogs and message boxes: how they ended.
    CModalData* Modal();
};

inline CModalData* CWindowData::Modal() {
    if (CDialogData* p = As<CDialogData>()) return &p->m_modal;
    if (CMessageBoxData* p = As<CMessageBoxData>()) return &p->m_modal;
    return nullptr;
}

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
    // Requires m_cs. The soft-key bars owned by a window, bottom first.
    std::vector<HWND> BarsOf(HWND hOwner);
};

// Holds the window table's lock for as long as it lives: what is found through
// it stays valid until it goes out of scope.
class CTableLock {
public:
    CTableLock() : m_table(CWindowTable::Get()), m_lock(m_table.m_cs) {}
    CTableLock(const CTableLock&) = delete;
    CTableLock& operator=(const CTableLock&) = delete;

    CWindowTable& Table() const { return m_table; }
    // Null for a stale or unknown handle.
    CWindowData* Find(HWND hWnd) const { return m_table.Find(hWnd); }

private:
    CWindowTable& m_table;
    std::lock_guard<std::recursive_mutex> m_lock;
};

// Takes the table's lock and looks one window up, the way every reader and
// writer of a window's record starts:
//   if (CLockedWindow p{hWnd}) p->m_dwStyle |= WS_VISIBLE;
class CLockedWindow : public CTableLock {
public:
    explicit CLockedWindow(HWND hWnd) : m_pData(Find(hWnd)) {}

    explicit operator bool() const { return m_pData != nullptr; }
    CWindowData* operator->() const { return m_pData; }
    CWindowData& operator*() const { return *m_pData; }
    CWindowData* Get() const { return m_pData; }
    // The kind's own part; null when there is no window or it is of another kind.
    template <typename T>
    T* As() const {
        return m_pData ? m_pData->As<T>() : nullptr;
    }

private:
    CWindowData* m_pData;
};

// Handles are small numbers shifted by two, so callers may set the low bits
// (as in SetForegroundWindow(h | 1)) and still name the same window.
inline std::uintptr_t HandleKey(HWND hWnd) { return reinterpret_cast<std::uintptr_t>(hWnd) & ~std::uintptr_t(3); }

// Calls the window's procedure on this thread (the window must belong to it);
// 0 for a window that no longer exists.
LRESULT CallProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Requires the table's lock. A window's rectangle on the screen (its own is in
// its parent's client area).
void ScreenRectOf(CWindowTable& table, const CWindowData* pData, RECT& rc);
// A window's client area: its whole rectangle, at 0,0. False for no window.
bool ClientRectOf(HWND hWnd, RECT& rc);

}  // namespace ui
