/*
 * Paints the window tree into a framebuffer and publishes the result, on the screen's thread
 * alone. Compose lists the top-level windows, and PaintTree descends from each, copying what it
 * needs of a record under the table lock and releasing it before any window procedure runs.
 * Drawing reaches the frame through the compose target, which must be set before the first window
 * and cleared after the popups.
 */
#include "platform/ui/Compositor.h"

#include "platform/ui/Font.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace ui {

namespace {

// What painting a window needs of its record, copied out under the lock.
struct CNodeInfo {
    bool m_bOk = false;
    RECT m_rcScreen{};
    std::vector<HWND> m_vChildren;
    HBRUSH m_hbr = nullptr;
    bool m_bOwnThread = false;
};

// The result has m_bOk false for a window that is gone, hidden or still being created.
CNodeInfo NodeInfo(HWND hWnd) {
    CLockedWindow p{hWnd};
    if (!p || !(p->m_dwStyle & WS_VISIBLE) || !p->m_bCreated) return {};
    CNodeInfo info{true, {}, p->m_vChildren, p->m_hbrBackground, p->m_idThread == std::this_thread::get_id()};
    ScreenRectOf(p.Table(), p.Get(), info.m_rcScreen);
    return info;
}

void PaintTree(HWND hWnd, const RECT& rcParentClip, CFramebuffer& fb) {
    CNodeInfo info = NodeInfo(hWnd);
    if (!info.m_bOk) return;
    RECT rcClip;
    // The clip shrinks level by level: a child from 80 to 140 in a parent clipped at 100 paints
    // from 80 to 100. Without overlap the whole subtree is skipped.
    if (!IntersectRect(&rcClip, &info.m_rcScreen, &rcParentClip)) return;
    COLORREF cr = 0;
    if (info.m_hbr && BrushColour(info.m_hbr, cr)) fb.Fill(rcClip, cr, rcClip);
    // Only the thread that owns a window may run its procedure.
    if (info.m_bOwnThread) {
        CPaintTarget target{hWnd, info.m_rcScreen, rcClip};
        const CPaintTarget* pSaved = SetPaintTarget(&target);
        CallProcedure(hWnd, WM_PAINT, 0, 0);
        // Put back, not cleared, in case this painting was started inside another.
        SetPaintTarget(pSaved);
    }
    for (HWND hChild : info.m_vChildren) PaintTree(hChild, rcClip, fb);
}

struct CTopLevel {
    HWND m_hWnd;
    std::vector<HWND> m_vBars;
};

std::vector<CTopLevel> TopLevelsInOrder() {
    std::vector<CTopLevel> v;
    CTableLock lock;
    for (HWND h : lock.Table().m_vZOrder) {
        CWindowData* p = lock.Find(h);
        if (p && p->m_eKind != EWindowKind::MenuBar) v.push_back(CTopLevel{h, lock.Table().BarsOf(h)});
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
    // Only texts lying wholly inside the window go; one that sticks out stays listed.
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const CPaintedText& t) {
                               return t.m_rc.left >= rc.left && t.m_rc.top >= rc.top && t.m_rc.right <= rc.right &&
                                      t.m_rc.bottom <= rc.bottom;
                           }),
            v.end());
}

void Compose() {
    // Cleared before painting, so that a change made meanwhile marks the screen again and leads to
    // another frame.
    ClearScreenDirty();
    CScreenFrame frame;
    // Read before painting, so the frame claims no key handled later.
    frame.m_nInputSeq = KeysHandled();
    CFramebuffer fb;
    fb.Resize(ScreenWidth(), ScreenHeight());
    RECT rcScreen{0, 0, ScreenWidth(), ScreenHeight()};
    SetComposeTarget(&fb, &frame.m_vTexts);
    for (const CTopLevel& top : TopLevelsInOrder()) {
        HideCoveredTexts(top.m_hWnd, frame);
        PaintTree(top.m_hWnd, rcScreen, fb);
        if (NodeInfo(top.m_hWnd).m_bOk)
            for (HWND hBar : top.m_vBars) PaintTree(hBar, rcScreen, fb);
    }
    PaintPopups();
    SetComposeTarget(nullptr, nullptr);
    frame.m_nWidth = fb.m_nWidth;
    frame.m_nHeight = fb.m_nHeight;
    frame.m_vRgb = std::move(fb.m_vRgb);
    PublishFrame(std::move(frame));
}

}  // namespace

bool ComposeScreenIfDirty() {
    if (!IsScreenDirty() || !IsScreenThread()) return false;
    Compose();
    return true;
}

void ComposeScreenNow() {
    if (IsScreenThread()) Compose();
}

}  // namespace ui
