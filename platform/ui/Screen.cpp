#include "platform/ui/Screen.h"

#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>

namespace ui {

namespace {

constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 4096;

std::atomic<int> s_nWidth{kDefaultScreenWidth};
std::atomic<int> s_nHeight{kDefaultScreenHeight};
std::atomic<bool> s_bDirty{true};
std::atomic<IPresenter*> s_pPresenter{nullptr};
std::atomic<std::uint64_t> s_nInputSeq{0};
std::atomic<std::uint64_t> s_nInputHandled{0};
std::atomic<bool> s_bOtherProgramInFront{false};

std::mutex s_mutexScreen;
std::condition_variable s_cvFrame;
std::thread::id s_idScreenThread;
bool s_bHasScreenThread = false;
CScreenFrame s_Published;

thread_local const CPaintTarget* t_pPaintTarget = nullptr;
thread_local CScreenFrame* t_pComposing = nullptr;
thread_local int t_nActivationDepth = 0;

struct CNodeInfo {
    bool m_bOk = false;
    RECT m_rcScreen{};
    std::vector<HWND> m_vChildren;
    HBRUSH m_hbr = nullptr;
    bool m_bOwnThread = false;
};

CNodeInfo NodeInfo(HWND hWnd) {
    CNodeInfo info;
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
    CWindowData* p = table.Find(hWnd);
    if (!p || !(p->m_dwStyle & WS_VISIBLE) || !p->m_bCreated) return info;
    info.m_bOk = true;
    GetWindowRect(hWnd, &info.m_rcScreen);
    info.m_vChildren = p->m_vChildren;
    info.m_hbr = p->m_hbrBackground;
    info.m_bOwnThread = p->m_idThread == std::this_thread::get_id();
    return info;
}

void PaintTree(HWND hWnd, const RECT& rcParentClip, CFramebuffer& fb) {
    CNodeInfo info = NodeInfo(hWnd);
    if (!info.m_bOk) return;
    RECT rcClip;
    if (!IntersectRect(&rcClip, &info.m_rcScreen, &rcParentClip)) return;
    COLORREF cr = 0;
    if (info.m_hbr && BrushColour(info.m_hbr, cr)) fb.Fill(rcClip, cr, rcClip);
    if (info.m_bOwnThread) {
        CPaintTarget target{hWnd, info.m_rcScreen, rcClip};
        const CPaintTarget* pSaved = t_pPaintTarget;
        t_pPaintTarget = &target;
        CallProcedure(hWnd, WM_PAINT, 0, 0);
        t_pPaintTarget = pSaved;
    }
    for (HWND hChild : info.m_vChildren) PaintTree(hChild, rcClip, fb);
}

struct CTopLevel {
    HWND m_hWnd;
    std::vector<HWND> m_vBars;
};

std::vector<CTopLevel> TopLevelsInOrder() {
    std::vector<CTopLevel> v;
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
    for (HWND h : table.m_vZOrder) {
        CWindowData* p = table.Find(h);
        if (!p || p->m_eKind == EWindowKind::MenuBar) continue;
        CTopLevel top{h, {}};
        for (HWND hb : table.m_vZOrder) {
            CWindowData* b = table.Find(hb);
            if (b && b->m_eKind == EWindowKind::MenuBar && b->m_hOwner && HandleKey(b->m_hOwner) == HandleKey(h))
                top.m_vBars.push_back(hb);
        }
        v.push_back(top);
    }
    return v;
}

// A window with a background hides the texts painted beneath it, so that only
// what a person could read counts as shown.
void HideCoveredTexts(HWND hWnd, CScreenFrame& frame) {
    CNodeInfo info = NodeInfo(hWnd);
    COLORREF cr = 0;
    if (!info.m_bOk || !info.m_hbr || !BrushColour(info.m_hbr, cr)) return;
    const RECT& rc = info.m_rcScreen;
    auto& v = frame.m_vTexts;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const CPaintedText& t) {
                               return t.m_rc.left >= rc.left && t.m_rc.top >= rc.top && t.m_rc.right <= rc.right &&
                                      t.m_rc.bottom <= rc.bottom;
                           }),
            v.end());
}

void Compose() {
    s_bDirty = false;
    CScreenFrame frame;
    frame.m_nInputSeq = s_nInputHandled.load();
    CFramebuffer fb;
    fb.Resize(ScreenWidth(), ScreenHeight());
    RECT rcScreen{0, 0, ScreenWidth(), ScreenHeight()};
    CScreenFrame* pSaved = t_pComposing;
    t_pComposing = &frame;
    SetComposeTarget(&fb);
    for (const CTopLevel& top : TopLevelsInOrder()) {
        HideCoveredTexts(top.m_hWnd, frame);
        PaintTree(top.m_hWnd, rcScreen, fb);
        if (NodeInfo(top.m_hWnd).m_bOk)
            for (HWND hBar : top.m_vBars) PaintTree(hBar, rcScreen, fb);
    }
    PaintPopups();
    SetComposeTarget(nullptr);
    t_pComposing = pSaved;
    frame.m_nWidth = fb.m_nWidth;
    frame.m_nHeight = fb.m_nHeight;
    frame.m_vRgb = std::move(fb.m_vRgb);
    {
        std::lock_guard lock(s_mutexScreen);
        frame.m_nSerial = s_Published.m_nSerial + 1;
        s_Published = frame;
    }
    s_cvFrame.notify_all();
    if (IPresenter* pPresenter = s_pPresenter.load()) pPresenter->Present(frame);
}

bool IsScreenThread() {
    std::lock_guard lock(s_mutexScreen);
    return s_bHasScreenThread && s_idScreenThread == std::this_thread::get_id();
}

}  // namespace

void RecordPaintedText(const std::u16string& str, const RECT& rc) {
    if (t_pComposing && !str.empty()) t_pComposing->m_vTexts.push_back(CPaintedText{str, rc});
}

const CPaintTarget* CurrentPaintTarget() { return t_pPaintTarget; }

bool SetScreenSize(int nWidth, int nHeight) {
    if (nWidth < kMinScreenSide || nHeight < kMinScreenSide || nWidth > kMaxScreenSide || nHeight > kMaxScreenSide)
        return false;
    s_nWidth = nWidth;
    s_nHeight = nHeight;
    MarkScreenDirty();
    return true;
}

int ScreenWidth() { return s_nWidth.load(); }
int ScreenHeight() { return s_nHeight.load(); }

void SetPresenter(IPresenter* pPresenter) {
    s_pPresenter = pPresenter;
    MarkScreenDirty();
}

CScreenFrame LatestFrame() {
    std::lock_guard lock(s_mutexScreen);
    return s_Published;
}

bool WaitForFrame(std::uint64_t nSeq, std::uint64_t nSerial, int nTimeoutMs) {
    std::unique_lock lock(s_mutexScreen);
    return s_cvFrame.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] {
        return nSeq ? s_Published.m_nInputSeq >= nSeq : s_Published.m_nSerial > nSerial;
    });
}

std::uint64_t InjectKey(UINT uVk) {
    std::uint64_t nSeq = ++s_nInputSeq;
    bool bPosted = RunOnScreenThread([uVk, nSeq] {
        RouteKey(uVk, true);
        RouteKey(uVk, false);
        // Handled keys arrive in order, so the newest number covers the older.
        std::uint64_t nOld = s_nInputHandled.load();
        while (nOld < nSeq && !s_nInputHandled.compare_exchange_weak(nOld, nSeq)) {
        }
        MarkScreenDirty();
    });
    return bPosted ? nSeq : 0;
}

bool RunOnScreenThread(std::function<void()> fnTask) {
    std::thread::id id;
    {
        std::lock_guard lock(s_mutexScreen);
        if (!s_bHasScreenThread) return false;
        id = s_idScreenThread;
    }
    return PostTask(id, std::move(fnTask));
}

std::thread::id ScreenThread() {
    std::lock_guard lock(s_mutexScreen);
    return s_bHasScreenThread ? s_idScreenThread : std::thread::id();
}

void ClaimScreen() {
    std::lock_guard lock(s_mutexScreen);
    if (s_bHasScreenThread) {
        // A screen thread that has ended hands the screen on.
        if (QueueOf(s_idScreenThread)) return;
    }
    s_idScreenThread = std::this_thread::get_id();
    s_bHasScreenThread = true;
}

void MarkScreenDirty() {
    s_bDirty = true;
    std::thread::id id = ScreenThread();
    if (id == std::thread::id() || id == std::this_thread::get_id()) return;
    if (auto pQueue = QueueOf(id)) {
        std::lock_guard lock(pQueue->m_mutex);
        pQueue->Wake();
    }
}

bool ScreenDirtyFor(std::thread::id idThread) {
    return s_bDirty.load() && ScreenThread() == idThread;
}

bool ComposeScreenIfDirty() {
    if (!s_bDirty.load() || !IsScreenThread()) return false;
    Compose();
    return true;
}

void ComposeScreenNow() {
    if (IsScreenThread()) Compose();
}

void PumpPresenter() {
    if (IPresenter* pPresenter = s_pPresenter.load(); pPresenter && IsScreenThread()) pPresenter->Pump();
}

int PresenterPumpIntervalMs() {
    IPresenter* pPresenter = s_pPresenter.load();
    return pPresenter && IsScreenThread() ? pPresenter->PumpIntervalMs() : 0;
}

void BringScreenToFront() {
    if (IPresenter* pPresenter = s_pPresenter.load(); pPresenter && IsScreenThread()) pPresenter->BringToFront();
}

namespace {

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
    CWindowTable& table = CWindowTable::Get();
    std::lock_guard lock(table.m_cs);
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
        CWindowTable& table = CWindowTable::Get();
        std::lock_guard lock(table.m_cs);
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
    PostMessageW(hTarget, bDown ? WM_KEYDOWN : WM_KEYUP, uVk, bDown ? 1 : static_cast<LPARAM>(0xC0000001u));
}

}  // namespace ui
