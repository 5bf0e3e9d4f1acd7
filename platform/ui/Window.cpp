/*
 * Implements the window calls over one shared window table and a separate table of classes. A
 * class supplies a window's procedure, background and kind. Creation makes the record, sends the
 * creation message and then finishes the window; destruction sends its messages first and removes
 * the records afterwards. Window procedures are called outside the blocks that hold the table
 * lock, so anything learned before such a call has to be looked up again after it. Changes that
 * can show mark the screen dirty, and those that can move activation recompute it.
 */
#include "platform/ui/Window.h"

#include "base/Assert.h"

#include "platform/ui/Activation.h"
#include "platform/ui/BuiltinClasses.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/InstanceLink.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/ThreadQueue.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

using namespace ui;

namespace {

// m_Class keeps the pointers the caller registered with, which may not stay valid. The name is
// therefore copied into m_strName, in its original spelling, and that copy is what windows
// receive.
struct CClassInfo {
    WNDCLASSW m_Class;
    std::u16string m_strName;
    EWindowKind m_eKind;
};

// Guards the map that Classes() returns. Classes() does not lock by itself, so its callers must
// hold this first.
std::recursive_mutex s_csClasses;

std::map<std::u16string, CClassInfo>& Classes() {
    static std::map<std::u16string, CClassInfo> s_mapClasses;
    return s_mapClasses;
}

// Makes the map key: ASCII letters are raised to upper case, so "Static" and "STATIC" name the
// same class, while other letters stay as they are. Null and integer ids give an empty key, which
// RegisterClassW refuses to register.
std::u16string ClassName(LPCWSTR psz) {
    if (!psz || IS_INTRESOURCE(psz)) return {};
    std::u16string str(psz, WideLength(psz));
    for (auto& c : str)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return str;
}

// Overwrites an entry of the same name without asking, so it suits only the one-time built-in
// setup. The kind stored here later picks the window's data and blocks UnregisterClassW.
void RegisterKind(const char16_t* pszName, WNDPROC pfnProc, EWindowKind eKind, HBRUSH hbr) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pfnProc;
    wc.hbrBackground = hbr;
    std::lock_guard lock(s_csClasses);
    Classes()[ClassName(pszName)] = CClassInfo{wc, pszName, eKind};
}

// Copies the entry out, so the caller can go on using it after the lock is released, even if the
// class is unregistered meanwhile.
bool LookupClass(LPCWSTR pszClass, CClassInfo& info) {
    // Must come before the lock. The one-time setup takes s_csClasses itself; a thread that waited
    // for the setup while holding that mutex would deadlock with the thread running it.
    RegisterBuiltinClasses();
    std::lock_guard lock(s_csClasses);
    auto it = Classes().find(ClassName(pszClass));
    if (it == Classes().end()) return false;
    info = it->second;
    return true;
}

// Climbs the parent links starting with the window itself, so a window counts as its own
// descendant. Owner links are not followed: a dialog is not a descendant of its owner.
bool IsDescendantOf(CWindowTable& table, HWND hWnd, HWND hAncestor) {
    for (CWindowData* p = table.Find(hWnd); p; p = table.Find(p->m_hParent))
        if (HandleKey(p->m_hWnd) == HandleKey(hAncestor)) return true;
    return false;
}

// A new window's own part, by its kind.
decltype(CWindowData::m_kindData) KindData(EWindowKind eKind) {
    // Later code picks its behaviour by asking for one of these types, as the dialog slots do with
    // CDialogData. A new kind with data of its own needs a case here, or it gets none.
    switch (eKind) {
    case EWindowKind::Dialog: return CDialogData{};
    case EWindowKind::MessageBox: return CMessageBoxData{};
    case EWindowKind::Static:
    case EWindowKind::Button:
    case EWindowKind::Edit: return CControlData{};
    case EWindowKind::ListBox: return CListBoxData{};
    case EWindowKind::MenuBar: return CMenuBarData{};
    default: return std::monostate{};
    }
}

// Replaces only the values that equal CW_USEDEFAULT; the others pass through. Children fall back
// to 0, even for their size.
void DefaultPlacement(int& x, int& y, int& w, int& h, bool bChild) {
    if (bChild) {
        if (x == CW_USEDEFAULT) x = 0;
        if (y == CW_USEDEFAULT) y = 0;
        if (w == CW_USEDEFAULT) w = 0;
        if (h == CW_USEDEFAULT) h = 0;
        return;
    }
    // A phone's top-level windows fill the screen.
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    // Uses x after its own default was settled: with a screen 240 wide and x at 40, the width
    // becomes 200. Computing it earlier would subtract the CW_USEDEFAULT marker.
    if (w == CW_USEDEFAULT) w = ScreenWidth() - x;
    if (h == CW_USEDEFAULT) h = ScreenHeight() - y;
}

// Collects a window, its children and the windows it owns, deepest first, so
// that they can be torn down in order.
void CollectForDestroy(CWindowTable& table, HWND hWnd, std::vector<HWND>& vOwned, std::vector<HWND>& vTree) {
    // Each window is added before its children: A with child B and grandchild C gives A, B, C.
    // DestroyWindow relies on this order and walks it both ways. Owned windows are listed
    // separately and not descended into, because each gets a DestroyWindow call of its own.
    CWindowData* pData = table.Find(hWnd);
    if (!pData) return;
    // Owners keep no list of what they own, so the whole table is scanned.
    for (auto& [key, p] : table.m_mapWindows)
        if (p->m_hOwner && HandleKey(p->m_hOwner) == HandleKey(hWnd)) vOwned.push_back(p->m_hWnd);
    vTree.push_back(pData->m_hWnd);
    for (HWND hChild : pData->m_vChildren) CollectForDestroy(table, hChild, vOwned, vTree);
}

}  // namespace

namespace ui {

// Every path that looks up or adds a class by name calls this first. Later calls return at once,
// and a call made during the setup waits until all classes are there.
void RegisterBuiltinClasses() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        HBRUSH hbrWhite = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterKind(u"#32770", DialogWindowProc, EWindowKind::Dialog, hbrWhite);
        RegisterKind(u"STATIC", StaticProc, EWindowKind::Static, nullptr);
        RegisterKind(u"BUTTON", ButtonProc, EWindowKind::Button, nullptr);
        RegisterKind(u"EDIT", EditProc, EWindowKind::Edit, nullptr);
        RegisterKind(u"LISTBOX", ListBoxProc, EWindowKind::ListBox, hbrWhite);
        RegisterKind(u"MENU_WORKER", MenuBarProc, EWindowKind::MenuBar, nullptr);
        RegisterKind(u"#MESSAGEBOX", MessageBoxProc, EWindowKind::MessageBox, hbrWhite);
    });
}

}  // namespace ui

ATOM RegisterClassW(const WNDCLASSW* pClass) {
    if (!pClass || !pClass->lpfnWndProc || !pClass->lpszClassName || IS_INTRESOURCE(pClass->lpszClassName))
        return 0;
    // With the built-in names in place first, an application class called "Button" is refused as a
    // duplicate below.
    RegisterBuiltinClasses();
    std::u16string strKey = ClassName(pClass->lpszClassName);
    if (strKey.empty()) return 0;
    std::lock_guard lock(s_csClasses);
    if (Classes().count(strKey)) return 0;
    CClassInfo info{*pClass, std::u16string(pClass->lpszClassName, WideLength(pClass->lpszClassName)),
                    EWindowKind::Normal};
    Classes()[strKey] = info;
    // The map now holds at least this class, so the count differs from the 0 that reports failure.
    // Classes are found by name afterwards, not by this number.
    return static_cast<ATOM>(Classes().size());
}

BOOL UnregisterClassW(LPCWSTR pszClass, HINSTANCE /*hInstance*/) {
    std::lock_guard lock(s_csClasses);
    auto it = Classes().find(ClassName(pszClass));
    // Built-in classes cannot be removed. Windows that already exist keep working when their class
    // goes, because they hold their own copies of the procedure and brush.
    if (it == Classes().end() || it->second.m_eKind != EWindowKind::Normal) return FALSE;
    Classes().erase(it);
    return TRUE;
}

namespace ui {

// Creates the window record without sending anything; the caller sends
// WM_CREATE (or WM_INITDIALOG) afterwards.
HWND CreateWindowRecord(LPCWSTR pszClass, DWORD dwExStyle, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int w,
                        int h, HWND hParent, int nId, HINSTANCE hInstance) {
    CClassInfo info;
    // The class is copied out before the table lock is taken, so the two locks are not nested
    // here.
    if (!LookupClass(pszClass, info)) return nullptr;
    // The creating thread owns the window: it needs a queue for what others send.
    CurrentQueue();
    CTableLock lock;
    CWindowTable& table = lock.Table();
    bool bChild = (dwStyle & WS_CHILD) != 0;
    CWindowData* pParent = table.Find(hParent);
    // A child cannot exist without a live parent. A top-level window whose hParent is not found is
    // still created, just without an owner.
    if (bChild && !pParent) return nullptr;
    DefaultPlacement(x, y, w, h, bChild);
    auto pData = std::make_unique<CWindowData>();
    HWND hWnd = table.NewHandle();
    pData->m_hWnd = hWnd;
    pData->m_strClass = info.m_strName;
    pData->m_eKind = info.m_eKind;
    pData->m_kindData = KindData(info.m_eKind);
    pData->m_pfnProc = info.m_Class.lpfnWndProc;
    pData->m_hbrBackground = info.m_Class.hbrBackground;
    pData->m_dwStyle = dwStyle;
    pData->m_dwExStyle = dwExStyle;
    // A negative size is clamped to an empty rectangle: x 10 with width -5 gives left 10 and right
    // 10, never a right edge before the left.
    pData->m_rc = RECT{x, y, x + std::max(0, w), y + std::max(0, h)};
    // An integer id in the title position is not a string and must not be read as one; the text
    // then stays empty.
    if (pszTitle && !IS_INTRESOURCE(pszTitle)) pData->m_strText.assign(pszTitle, WideLength(pszTitle));
    pData->m_nId = nId;
    pData->m_idThread = std::this_thread::get_id();
    pData->m_hInstance = hInstance;
    if (bChild) {
        pData->m_hParent = pParent->m_hWnd;
        // Children are kept in creation order, which is the order GetWindow and GetDlgItem walk
        // them.
        pParent->m_vChildren.push_back(hWnd);
    } else {
        if (pParent) {
            // A top-level window's owner is the top-level window of the one given.
            CWindowData* pTop = pParent;
            while (pTop->m_hParent && table.Find(pTop->m_hParent)) pTop = table.Find(pTop->m_hParent);
            pData->m_hOwner = pTop->m_hWnd;
        }
        // The end of this list is the top of the stack, the same end to which SetForegroundWindow
        // moves windows.
        table.m_vZOrder.push_back(hWnd);
    }
    table.m_mapWindows[HandleKey(hWnd)] = std::move(pData);
    return hWnd;
}

// Second half of creation, run once the creation message has been answered. It notes what it needs
// under the lock and acts on the copies after releasing it.
void FinishCreate(HWND hWnd) {
    bool bTopLevel = false;
    bool bPublish = false;
    std::u16string strClass, strTitle;
    {
        CLockedWindow p{hWnd};
        // The procedure may have destroyed its own window while handling the creation message.
        if (!p) return;
        p->m_bCreated = true;
        bTopLevel = !(p->m_dwStyle & WS_CHILD);
        // Only ordinary top-level windows without an owner are published. Dialogs, message boxes,
        // controls and owned windows are not.
        bPublish = bTopLevel && p->m_eKind == EWindowKind::Normal && !p->m_hOwner;
        strClass = p->m_strClass;
        strTitle = p->m_strText;
    }
    if (bTopLevel) ClaimScreen();
    if (bPublish) PublishTopLevelWindow(hWnd, strClass, strTitle, SetForegroundWindow);
    if (bTopLevel) RecomputeActivation();
    MarkScreenDirty();
}

}  // namespace ui

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR pszClass, LPCWSTR pszTitle, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, HMENU hMenu, HINSTANCE hInstance, LPVOID pParam) {
    // For a child the hMenu argument carries the control id, which GetDlgItem later searches for.
    // Other windows get id 0.
    int nId = (dwStyle & WS_CHILD) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(hMenu)) : 0;
    HWND hWnd = CreateWindowRecord(pszClass, dwExStyle, pszTitle, dwStyle, x, y, nWidth, nHeight, hParent, nId,
                                   hInstance);
    if (!hWnd) return nullptr;
    CREATESTRUCTW cs{};
    cs.lpCreateParams = pParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hParent;
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = pszTitle;
    cs.lpszClass = pszClass;
    cs.dwExStyle = dwExStyle;
    // The record is already in the table, so the procedure can use its handle during WM_CREATE. An
    // answer of -1 cancels the creation, and the window then goes through the normal teardown with
    // its messages.
    if (CallProcedure(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    FinishCreate(hWnd);
    return hWnd;
}

BOOL DestroyWindow(HWND hWnd) {
    std::vector<HWND> vOwned, vTree;
    {
        CLockedWindow p{hWnd};
        // Only the thread that created the window may destroy it; a call from another thread
        // changes nothing and returns FALSE.
        if (!p || p->m_idThread != std::this_thread::get_id()) return FALSE;
        CollectForDestroy(p.Table(), hWnd, vOwned, vTree);
    }
    // Owned windows go first, while their owner still exists. One that an earlier handler already
    // destroyed just returns FALSE.
    for (HWND hOwned : vOwned) DestroyWindow(hOwned);
    ClosePopupsOf(hWnd);
    // For a tree A, B, C the windows hear WM_DESTROY in the order A, B, C and WM_NCDESTROY in the
    // order C, B, A. All this happens before the records are erased below, so handlers can still
    // read text, ids and children.
    for (HWND h : vTree) CallProcedure(h, WM_DESTROY, 0, 0);
    for (auto it = vTree.rbegin(); it != vTree.rend(); ++it) CallProcedure(*it, WM_NCDESTROY, 0, 0);
    std::vector<HWND> vTimers(vTree);
    {
        // The handlers above ran without the lock and may have changed the table, so the window
        // and its parent are looked up again instead of reusing earlier pointers.
        CLockedWindow pData{hWnd};
        CWindowTable& table = pData.Table();
        if (pData) {
            if (CWindowData* pParent = table.Find(pData->m_hParent)) {
                auto& v = pParent->m_vChildren;
                v.erase(std::remove_if(v.begin(), v.end(),
                                       [&](HWND h) { return HandleKey(h) == HandleKey(hWnd); }),
                        v.end());
            }
        }
        for (HWND h : vTree) {
            auto key = HandleKey(h);
            // Focus and foreground must not go on naming a window whose record is about to be
            // erased.
            if (table.m_hFocus && HandleKey(table.m_hFocus) == key) table.m_hFocus = nullptr;
            if (table.m_hForeground && HandleKey(table.m_hForeground) == key) table.m_hForeground = nullptr;
            table.m_vZOrder.erase(std::remove_if(table.m_vZOrder.begin(), table.m_vZOrder.end(),
                                                 [&](HWND z) { return HandleKey(z) == key; }),
                                  table.m_vZOrder.end());
            table.m_mapWindows.erase(key);
        }
    }
    for (HWND h : vTimers) {
        // The caller is the window's own thread, as checked at the top, so its timers are in the
        // current queue. The queue's mutex is taken only after the table lock is released, in
        // keeping with the lock order of ThreadQueue.h.
        if (auto pQueue = CurrentQueue()) {
            std::lock_guard lock(pQueue->m_mutex);
            auto& v = pQueue->m_vTimers;
            v.erase(std::remove_if(v.begin(), v.end(), [&](const CTimer& t) { return HandleKey(t.m_hWnd) == HandleKey(h); }),
                    v.end());
        }
    }
    UnpublishWindow(hWnd);
    RecomputeActivation();
    MarkScreenDirty();
    return TRUE;
}

BOOL IsWindow(HWND hWnd) { return CLockedWindow{hWnd} ? TRUE : FALSE; }

// Handles what a window procedure passes on. Unknown messages give 0, which for WM_CREATE lets the
// creation go ahead, since only -1 cancels it. A procedure that wants to survive WM_CLOSE must
// handle that message itself, because here it destroys the window.
LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_SETTEXT:
        return SetWindowTextW(hWnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT:
        return GetWindowTextW(hWnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return GetWindowTextLengthW(hWnd);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

// Calls the given procedure directly on the calling thread, whatever procedure the window has now.
// Code that replaced a procedure uses this to pass messages to the old one.
LRESULT CallWindowProcW(WNDPROC pfnProc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return pfnProc ? pfnProc(hWnd, uMsg, wParam, lParam) : 0;
}

// A result of 0 can mean a stored zero, an unknown slot, a missing window or a dialog slot on a
// window that is no dialog; callers cannot tell these apart.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    CLockedWindow p{hWnd};
    if (!p) return 0;
    CDialogData* pDialog = p->As<CDialogData>();
    switch (nIndex) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(p->m_pfnProc);
    case GWL_ID: return p->m_nId;
    case GWL_STYLE: return static_cast<LONG_PTR>(p->m_dwStyle);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(p->m_dwExStyle);
    case GWL_USERDATA: return p->m_nUserData;
    case DWL_MSGRESULT: return pDialog ? pDialog->m_nMsgResult : 0;
    case DWL_DLGPROC: return pDialog ? reinterpret_cast<LONG_PTR>(pDialog->m_pfnDlgProc) : 0;
    case DWL_USER: return pDialog ? pDialog->m_nDlgUser : 0;
    default: return 0;
    }
}

// Returns the previous value, so a caller replacing the procedure can keep the old one for
// CallWindowProcW. Failure returns 0 and leaves the slot unchanged.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR nValue) {
    CLockedWindow p{hWnd};
    if (!p) return 0;
    CDialogData* pDialog = p->As<CDialogData>();
    LONG_PTR nOld = 0;
    switch (nIndex) {
    case GWL_WNDPROC:
        // A null procedure is refused, as the window's messages are delivered through this
        // pointer.
        if (!nValue) return 0;
        nOld = reinterpret_cast<LONG_PTR>(p->m_pfnProc);
        p->m_pfnProc = reinterpret_cast<WNDPROC>(nValue);
        break;
    case GWL_ID: nOld = p->m_nId; p->m_nId = static_cast<int>(nValue); break;
    case GWL_STYLE: nOld = static_cast<LONG_PTR>(p->m_dwStyle); p->m_dwStyle = static_cast<DWORD>(nValue); break;
    case GWL_EXSTYLE: nOld = static_cast<LONG_PTR>(p->m_dwExStyle); p->m_dwExStyle = static_cast<DWORD>(nValue); break;
    case GWL_USERDATA: nOld = p->m_nUserData; p->m_nUserData = nValue; break;
    case DWL_MSGRESULT:
        if (!pDialog) return 0;
        nOld = std::exchange(pDialog->m_nMsgResult, nValue);
        break;
    case DWL_DLGPROC:
        if (!pDialog) return 0;
        nOld = reinterpret_cast<LONG_PTR>(std::exchange(pDialog->m_pfnDlgProc, reinterpret_cast<DLGPROC>(nValue)));
        break;
    case DWL_USER:
        if (!pDialog) return 0;
        nOld = std::exchange(pDialog->m_nDlgUser, nValue);
        break;
    default: return 0;
    }
    // Writing the styles here only redraws. ShowWindow and EnableWindow also drop the focus and
    // recompute activation, so use those to change visibility or the disabled state.
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE) MarkScreenDirty();
    return nOld;
}

namespace {

// Slots that hold pointers do not fit in 32 bits here.
bool IsPointerSlot(HWND hWnd, int nIndex) {
    // These two slots hold pointer-sized values in any window. The DWL_ slots do so only in
    // dialogs, which is why the window has to be looked up for them.
    if (nIndex == GWL_WNDPROC || nIndex == GWL_USERDATA) return true;
    CLockedWindow p{hWnd};
    bool bDialog = p && p->As<CDialogData>();
    return bDialog && (nIndex == DWL_DLGPROC || nIndex == DWL_USER || nIndex == DWL_MSGRESULT);
}

}  // namespace

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    ASSERT(!IsPointerSlot(hWnd, nIndex));
    // Repeats the asserted condition as a plain check, so a pointer slot yields 0 rather than a
    // value cut to 32 bits.
    if (IsPointerSlot(hWnd, nIndex)) return 0;
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG nValue) {
    ASSERT(!IsPointerSlot(hWnd, nIndex));
    // Here the refusal also keeps a 32-bit value from overwriting a stored pointer.
    if (IsPointerSlot(hWnd, nIndex)) return 0;
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, nValue));
}

namespace {

// What the callers need after the lock is gone: whether the bit was set before the change, and
// whether the window is top-level.
struct CStyleChange {
    bool m_bWasSet = false;
    bool m_bTopLevel = false;
};

// Sets or clears one style bit of a window; the focus is dropped where
// fnDropsFocus says so. Empty for a window that does not exist.
template <typename F>
std::optional<CStyleChange> ChangeStyleBit(HWND hWnd, DWORD dwBit, bool bSet, F fnDropsFocus) {
    CLockedWindow p{hWnd};
    if (!p) return std::nullopt;
    // Recorded before the bit changes, since callers return the earlier state.
    CStyleChange change{(p->m_dwStyle & dwBit) != 0, !(p->m_dwStyle & WS_CHILD)};
    if (bSet)
        p->m_dwStyle |= dwBit;
    else
        p->m_dwStyle &= ~dwBit;
    CWindowTable& table = p.Table();
    // The callback runs under the table lock and after the style has changed, and it is asked only
    // when some window has the focus.
    if (table.m_hFocus && fnDropsFocus(table, table.m_hFocus)) table.m_hFocus = nullptr;
    return change;
}

}  // namespace

// Every command except SW_HIDE simply shows the window. The result is the earlier visibility, not
// success: showing a hidden window returns FALSE, just as a missing window does.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    bool bHide = nCmdShow == SW_HIDE;
    // Hiding a window takes the focus from whatever inside it had it.
    auto change = ChangeStyleBit(hWnd, WS_VISIBLE, !bHide, [&](CWindowTable& table, HWND hFocus) {
        return bHide && IsDescendantOf(table, hFocus, hWnd);
    });
    if (!change) return FALSE;
    if (bHide) ClosePopupsOf(hWnd);
    if (change->m_bTopLevel) RecomputeActivation();
    MarkScreenDirty();
    return change->m_bWasSet ? TRUE : FALSE;
}

// A window is visible only if it and all its parents have WS_VISIBLE, so a child with the bit set
// inside a hidden parent gives FALSE. Owners are not considered.
BOOL IsWindowVisible(HWND hWnd) {
    CLockedWindow pWindow{hWnd};
    for (CWindowData* p = pWindow.Get(); p; p = pWindow.Find(p->m_hParent))
        if (!(p->m_dwStyle & WS_VISIBLE)) return FALSE;
    // The loop body does not run for a missing window, which must still give FALSE here.
    return pWindow ? TRUE : FALSE;
}

// The stored bit means disabled, so bEnable is inverted on the way in. The result is TRUE when the
// window was disabled before the call, for example on enabling a greyed button.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    // Disabling a window takes the focus from it (not from its children).
    auto change = ChangeStyleBit(hWnd, WS_DISABLED, !bEnable, [&](CWindowTable&, HWND hFocus) {
        return !bEnable && HandleKey(hFocus) == HandleKey(hWnd);
    });
    if (!change) return FALSE;
    if (change->m_bTopLevel) RecomputeActivation();
    MarkScreenDirty();
    return change->m_bWasSet ? TRUE : FALSE;
}

// Looks at the window's own bit only; a child of a disabled parent still reports TRUE.
BOOL IsWindowEnabled(HWND hWnd) {
    CLockedWindow p{hWnd};
    return p && !(p->m_dwStyle & WS_DISABLED) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL /*bRepaint*/) {
    {
        CLockedWindow p{hWnd};
        if (!p) return FALSE;
        // The third and fourth arguments are sizes, while the record stores edges: x 20 with width
        // 50 gives right 70.
        p->m_rc = RECT{x, y, x + std::max(0, nWidth), y + std::max(0, nHeight)};
    }
    // The whole screen is composed afresh, so a move always shows.
    MarkScreenDirty();
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, RECT* pRect) {
    if (!pRect) return FALSE;
    CLockedWindow p{hWnd};
    if (!p) return FALSE;
    ScreenRectOf(p.Table(), p.Get(), *pRect);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, RECT* pRect) { return pRect && ClientRectOf(hWnd, *pRect) ? TRUE : FALSE; }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR pszText) {
    {
        CLockedWindow p{hWnd};
        if (!p) return FALSE;
        p->m_strText.assign(pszText ? pszText : u"", WideLength(pszText));
        // A control goes back to its first line, because the old scroll position may lie beyond
        // the end of the new text.
        if (CControlData* pControl = p->As<CControlData>()) pControl->m_nScrollLine = 0;
    }
    MarkScreenDirty();
    return TRUE;
}

int GetWindowTextW(HWND hWnd, LPWSTR pszBuffer, int nMaxCount) {
    if (!pszBuffer || nMaxCount <= 0) return 0;
    CLockedWindow p{hWnd};
    return CopyToBuffer(p ? p->m_strText : std::u16string(), pszBuffer, nMaxCount);
}

// Counts UTF-16 units without a terminator, so a character outside the basic plane counts as two.
// A buffer for GetWindowTextW needs room for one more.
int GetWindowTextLengthW(HWND hWnd) {
    CLockedWindow p{hWnd};
    return p ? static_cast<int>(p->m_strText.size()) : 0;
}

// A child gives its parent, a top-level window its owner, or null if it has none.
HWND GetParent(HWND hWnd) {
    CLockedWindow p{hWnd};
    if (!p) return nullptr;
    return p->m_hParent ? p->m_hParent : p->m_hOwner;
}

// Next and previous follow the stored order of the siblings: among children A, B, C, the next
// after B is C and the one before it is A. Past either end the answer is null. A window without a
// parent is searched for among the top-level windows.
HWND GetWindow(HWND hWnd, UINT uCmd) {
    CLockedWindow p{hWnd};
    if (!p) return nullptr;
    if (uCmd == GW_CHILD) return p->m_vChildren.empty() ? nullptr : p->m_vChildren.front();
    if (uCmd == GW_OWNER) return p->m_hOwner;
    const std::vector<HWND>* pSiblings = nullptr;
    if (CWindowData* pParent = p.Find(p->m_hParent)) pSiblings = &pParent->m_vChildren;
    else pSiblings = &p.Table().m_vZOrder;
    auto it = std::find_if(pSiblings->begin(), pSiblings->end(),
                           [&](HWND h) { return HandleKey(h) == HandleKey(hWnd); });
    if (it == pSiblings->end()) return nullptr;
    if (uCmd == GW_HWNDNEXT) return (it + 1 == pSiblings->end()) ? nullptr : *(it + 1);
    if (uCmd == GW_HWNDPREV) return (it == pSiblings->begin()) ? nullptr : *(it - 1);
    return nullptr;
}

// Searches direct children only, not grandchildren. If several share an id, the one created first
// wins.
HWND GetDlgItem(HWND hDlg, int nId) {
    CLockedWindow p{hDlg};
    if (!p) return nullptr;
    for (HWND hChild : p->m_vChildren)
        if (CWindowData* c = p.Find(hChild); c && c->m_nId == nId) return hChild;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    CLockedWindow p{hWnd};
    return p ? p->m_nId : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nId, LPCWSTR pszText) {
    HWND hItem = GetDlgItem(hDlg, nId);
    return hItem ? SetWindowTextW(hItem, pszText) : FALSE;
}

// A null class or title matches anything. Class names are compared in upper case, titles exactly.
HWND FindWindowW(LPCWSTR pszClass, LPCWSTR pszTitle) {
    std::u16string strClass = ClassName(pszClass);
    std::u16string strTitle = pszTitle ? std::u16string(pszTitle, WideLength(pszTitle)) : std::u16string();
    {
        CTableLock lock;
        for (HWND h : lock.Table().m_vZOrder) {
            CWindowData* p = lock.Find(h);
            if (!p) continue;
            if (pszClass && ClassName(p->m_strClass.c_str()) != strClass) continue;
            if (pszTitle && p->m_strText != strTitle) continue;
            return h;
        }
    }
    // The search among published windows needs both names; with either one missing, only this
    // program's own windows are considered.
    if (!pszClass || !pszTitle) return nullptr;
    return FindPublishedWindow(std::u16string(pszClass, WideLength(pszClass)), strTitle);
}

BOOL SetForegroundWindow(HWND hWnd) {
    // A remote handle is not in the local table, so it has to be recognised before the lookup
    // below would refuse it.
    if (IsRemoteWindow(hWnd)) return BringRemoteForward(hWnd) ? TRUE : FALSE;
    {
        CLockedWindow pWindow{hWnd};
        if (!pWindow) return FALSE;
        CWindowTable& table = pWindow.Table();
        CWindowData* p = pWindow.Get();
        while (p->m_hParent && table.Find(p->m_hParent)) p = table.Find(p->m_hParent);
        HWND hTop = p->m_hWnd;
        // The window comes to the top together with the windows it owns.
        std::vector<HWND> vRaise, vRest;
        // Splits the stack in two while keeping the order within each part. With A, B, C from
        // bottom to top and C owned by A, raising A gives B, A, C. The inner loop follows the
        // whole owner chain, so a window owned by C would rise as well.
        for (HWND h : table.m_vZOrder) {
            bool bRaise = HandleKey(h) == HandleKey(hTop);
            for (CWindowData* q = table.Find(h); q && !bRaise && q->m_hOwner; q = table.Find(q->m_hOwner))
                bRaise = HandleKey(q->m_hOwner) == HandleKey(hTop);
            (bRaise ? vRaise : vRest).push_back(h);
        }
        vRest.insert(vRest.end(), vRaise.begin(), vRaise.end());
        table.m_vZOrder = vRest;
        table.m_hForeground = hTop;
    }
    SetOtherProgramFlag(false);
    BringScreenToFront();
    RecomputeActivation();
    MarkScreenDirty();
    return TRUE;
}

// Prefers the active window and falls back to the one last brought forward. The answer is null
// while another program is in front.
HWND GetForegroundWindow() {
    if (OtherProgramInFront()) return nullptr;
    CTableLock lock;
    return lock.Table().m_hActive ? lock.Table().m_hActive : lock.Table().m_hForeground;
}

void SetOtherProgramInFront(bool bInFront) {
    SetOtherProgramFlag(bInFront);
    RecomputeActivation();
    MarkScreenDirty();
}

// The temporary lock lasts until the end of the full expression, so the handle is read while the
// table is still locked.
HWND GetActiveWindow() { return CTableLock().Table().m_hActive; }

HWND SetFocus(HWND hWnd) {
    HWND hOld = nullptr;
    {
        CLockedWindow p{hWnd};
        CWindowTable& table = p.Table();
        hOld = table.m_hFocus;
        // A null handle passes this check and clears the focus. A handle that names no window
        // leaves the focus alone and returns null.
        if (hWnd && !p) return nullptr;
        table.m_hFocus = hWnd;
        if (p) {
            // A top-level window remembers which of its windows had the focus.
            CWindowData* pTop = p.Get();
            while (pTop->m_hParent && table.Find(pTop->m_hParent)) pTop = table.Find(pTop->m_hParent);
            // A top-level window that takes the focus itself does not overwrite its memory of the
            // last focused child.
            if (pTop != p.Get()) pTop->m_hLastFocus = hWnd;
        }
    }
    if (hOld != hWnd) MarkScreenDirty();
    return hOld;
}

HWND GetFocus() { return CTableLock().Table().m_hFocus; }

// The rectangle is ignored because the whole screen is composed again anyway. A null handle is
// accepted and marks the screen too, while a handle that names no window is refused.
BOOL InvalidateRect(HWND hWnd, const RECT* /*pRect*/, BOOL /*bErase*/) {
    if (hWnd && !IsWindow(hWnd)) return FALSE;
    MarkScreenDirty();
    return TRUE;
}

// Paints nothing before it returns; like InvalidateRect, it only marks the screen for the next
// drawing.
BOOL UpdateWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) return FALSE;
    MarkScreenDirty();
    return TRUE;
}
