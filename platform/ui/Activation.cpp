#include "platform/ui/Activation.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowSystem.h"

#include <atomic>

namespace ui {

namespace {

thread_local int t_nActivationDepth = 0;
std::atomic<bool> s_bOtherProgramInFront{false};

// The topmost window that can take the keys: shown, enabled, not a soft-key
// bar; none while another program is in front.
HWND TopmostActivatable(CWindowTable& table) {
    if (s_bOtherProgramInFront) return nullptr;
    for (auto it = table.m_vZOrder.rbegin(); it != table.m_vZOrder.rend(); ++it) {
        CWindowData* p = table.Find(*it);
        if (!p || p->m_eKind == EWindowKind::MenuBar || !p->m_bCreated) continue;
        if (!(p->m_dwStyle & WS_VISIBLE) || (p->m_dwStyle & WS_DISABLED)) continue;
        return p->m_hWnd;
    }
    return nullptr;
}

bool ChangeActivation(HWND& hOld, HWND& hNew) {
    CTableLock lock;
    CWindowTable& table = lock.Table();
    hNew = TopmostActivatable(table);
    hOld = table.m_hActive;
    if (hOld && !table.Find(hOld)) hOld = nullptr;
    if (HandleKey(hNew) == HandleKey(table.m_hActive)) return false;
    table.m_hActive = hNew;
    if (CWindowData* p = table.Find(hNew)) {
        CWindowData* pFocus = table.Find(p->m_hLastFocus);
        table.m_hFocus = pFocus ? pFocus->m_hWnd : hNew;
    }
    return true;
}

}  // namespace

bool OtherProgramInFront() { return s_bOtherProgramInFront; }

void SetOtherProgramFlag(bool bInFront) { s_bOtherProgramInFront = bInFront; }

void RecomputeActivation() {
    // Handlers of WM_ACTIVATE may open or close windows, even run a modal
    // dialog, which comes back here; the bounds keep windows that keep
    // swapping from looping forever.
    constexpr int kMaxDepth = 8;
    constexpr int kMaxRounds = 16;
    if (t_nActivationDepth >= kMaxDepth) return;
    ++t_nActivationDepth;
    for (int nRound = 0; nRound < kMaxRounds; ++nRound) {
        HWND hOld = nullptr, hNew = nullptr;
        if (!ChangeActivation(hOld, hNew)) break;
        ClosePopups();
        if (hOld) SendMessageW(hOld, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hNew));
        if (hNew) SendMessageW(hNew, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(hOld));
        MarkScreenDirty();
    }
    --t_nActivationDepth;
}

}  // namespace ui
