/*
 * Turns one key press into a down and an up and decides, for each half, whether a popup, a
 * soft-key bar or a window gets it. InjectKey hands the work to the screen's thread, and RouteKey
 * makes its choice there, by the popup, active window and focus of that moment. Windows get their
 * keys as posted messages, while popups and soft-key bars are called directly.
 */
#include "platform/ui/Input.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/PopupKeys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SoftKeyBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <atomic>

namespace ui {

namespace {

std::atomic<std::uint64_t> s_nInputSeq{0};

}  // namespace

std::uint64_t InjectKey(UINT uVk) {
    // Counts from 1, so 0 stays free to mean that nothing was posted.
    std::uint64_t nSeq = ++s_nInputSeq;
    bool bPosted = RunOnScreenThread([uVk, nSeq] {
        RouteKey(uVk, true);
        RouteKey(uVk, false);
        NoteKeyHandled(nSeq);
        MarkScreenDirty();
    });
    return bPosted ? nSeq : 0;
}

void RouteKey(UINT uVk, bool bDown) {
    if (IsPopupOpen()) {
        if (bDown) HandlePopupKey(uVk);
        return;
    }
    HWND hActive = GetActiveWindow();
    if (uVk == VK_TSOFT1 || uVk == VK_TSOFT2) {
        if (!bDown) return;
        if (HWND hBar = VisibleBarOf(hActive)) PressSoftKey(hBar, uVk == VK_TSOFT1 ? 0 : 1);
        return;
    }
    if (!hActive) return;
    HWND hTarget = hActive;
    {
        CTableLock lock;
        CWindowTable& table = lock.Table();
        // The focus counts only if the active window is on its parent chain.
        for (CWindowData* p = table.Find(table.m_hFocus); p; p = table.Find(p->m_hParent))
            if (HandleKey(p->m_hWnd) == HandleKey(hActive)) {
                hTarget = table.m_hFocus;
                break;
            }
        CWindowData* pActive = table.Find(hActive);
        // The back key closes a dialog, as its Cancel command.
        if (pActive && pActive->m_eKind == EWindowKind::Dialog && uVk == VK_TBACK) {
            if (bDown) PostMessageW(hActive, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            return;
        }
    }
    // The key-up value sets bits 30 and 31, as Win32 does for a release, with a repeat count of 1.
    PostMessageW(hTarget, bDown ? WM_KEYDOWN : WM_KEYUP, uVk, bDown ? 1 : static_cast<LPARAM>(0xC0000001u));
}

}  // namespace ui
