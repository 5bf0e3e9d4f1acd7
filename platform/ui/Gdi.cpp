/*
 * Keeps two process-wide tables, one of drawing objects and one of device contexts, and turns
 * drawing calls into pixel writes on the framebuffer of the frame being composed. The composing
 * thread first calls SetComposeTarget and then SetPaintTarget for a window, so a context made by
 * BeginPaint or GetDC for that window can draw. A drawing call copies the context and its objects
 * out of the tables, adds the window's origin and writes through the clip. Contexts made elsewhere
 * take the same path up to the point of drawing, so they still measure text and report success.
 * One mutex guards both tables, and it is not held while pixels are written.
 */
#include "platform/ui/Gdi.h"

#include "platform/ui/DibTypes.h"
#include "platform/ui/Font.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace ui {

namespace {

// SelectObject uses the kind to choose which slot of the context a handle goes into.
enum class EObjectKind { Brush, Pen, Font, Bitmap };

// One struct serves all kinds, and each kind uses only some of the fields. Lookups hand out
// copies, so it has to stay cheap to copy.
struct CGdiObject {
    EObjectKind m_eKind = EObjectKind::Brush;
    COLORREF m_cr = 0;
    // Set for NULL_BRUSH and NULL_PEN: they can be selected like others but paint nothing.
    bool m_bNull = false;
    bool m_bStock = false;
    int m_nWidth = 0;
    int m_nHeight = 0;  // a bitmap's height; a font's text size in pixels (0: the system's)
    // Shared and constant, so copying a bitmap object copies no pixels, and a drawing in progress
    // keeps them alive even if another thread deletes the bitmap.
    std::shared_ptr<const std::vector<std::uint8_t>> m_pPixels;  // RGB
};

// The defaults here give black text on an opaque white background; NewContext fills in the stock
// brush, pen and font.
struct CDeviceContext {
    HWND m_hWnd = nullptr;
    // Decided once in NewContext. Drawing calls also ask Target() each time, so a context used on
    // another thread, or while no target is set, draws nothing.
    bool m_bDraws = false;
    // Added to the caller's coordinates to get framebuffer pixels.
    POINT m_ptOrigin{};
    // Already in framebuffer pixels, so it must not be shifted by the origin.
    RECT m_rcClip{};
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBack = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    HGDIOBJ m_hBrush = nullptr;
    HGDIOBJ m_hPen = nullptr;
    HGDIOBJ m_hFont = nullptr;
};

// Stock objects and system-colour brushes have fixed handles below this.
constexpr std::uintptr_t kFirstDynamicObject = 1000;
// System-colour brushes take handles 100 to 131, between the stock objects (1 to 14) and the
// created ones (1000 and up). The ranges must not overlap.
constexpr std::uintptr_t kSysColorBrushBase = 100;

// Objects and contexts are numbered independently, so the same number may be a key in both maps.
// The counters only go up, so a stale handle fails its lookup instead of reaching a newer entry.
struct CGdiTables {
    std::mutex m_mutex;
    std::map<std::uintptr_t, CGdiObject> m_mapObjects;
    std::map<std::uintptr_t, CDeviceContext> m_mapContexts;
    std::uintptr_t m_nNextObject = kFirstDynamicObject;
    std::uintptr_t m_nNextContext = 1;
    // Not owned. Used only by the thread in m_idTarget, and replaced together with m_pTexts and
    // m_idTarget under the lock.
    CFramebuffer* m_pTarget = nullptr;
    std::vector<CPaintedText>* m_pTexts = nullptr;
    std::thread::id m_idTarget;
};

// The window now being painted on this thread. Being per thread, it needs no lock, and other
// threads see null.
thread_local const CPaintTarget* t_pPaintTarget = nullptr;

// Indexes without a colour of their own give light grey, so this never fails, whatever the index.
COLORREF SysColour(int nIndex) {
    switch (nIndex) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0x1E, 0x5A, 0xC8);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(0xE4, 0xE4, 0xE4);
    case COLOR_GRAYTEXT: return RGB(0x90, 0x90, 0x90);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    default: return RGB(0xC0, 0xC0, 0xC0);
    }
}

// Builds the tables on first use, which the language makes thread-safe for a local static. They
// are never freed, so handles can still be looked up while other static objects are being
// destroyed.
CGdiTables& Tables() {
    static CGdiTables* s_pTables = [] {
        auto* p = new CGdiTables;
        auto stock = [&](int n, EObjectKind e, COLORREF cr, bool bNull) {
            CGdiObject o;
            o.m_eKind = e;
            o.m_cr = cr;
            o.m_bNull = bNull;
            o.m_bStock = true;
            // The handle is the stock number plus one, because WHITE_BRUSH is 0 and would
            // otherwise be the null handle. SYSTEM_FONT, 13, gets handle 14.
            p->m_mapObjects[static_cast<std::uintptr_t>(n + 1)] = o;
        };
        stock(WHITE_BRUSH, EObjectKind::Brush, RGB(255, 255, 255), false);
        stock(LTGRAY_BRUSH, EObjectKind::Brush, RGB(192, 192, 192), false);
        stock(GRAY_BRUSH, EObjectKind::Brush, RGB(128, 128, 128), false);
        stock(DKGRAY_BRUSH, EObjectKind::Brush, RGB(64, 64, 64), false);
        stock(BLACK_BRUSH, EObjectKind::Brush, RGB(0, 0, 0), false);
        stock(NULL_BRUSH, EObjectKind::Brush, 0, true);
        stock(WHITE_PEN, EObjectKind::Pen, RGB(255, 255, 255), false);
        stock(BLACK_PEN, EObjectKind::Pen, RGB(0, 0, 0), false);
        stock(NULL_PEN, EObjectKind::Pen, 0, true);
        stock(SYSTEM_FONT, EObjectKind::Font, 0, false);
        // The kind stays at its default, Brush. The count of 32 must match the range check in
        // GetSysColorBrush.
        for (int i = 0; i < 32; ++i) {
            CGdiObject o;
            o.m_cr = SysColour(i);
            o.m_bStock = true;
            p->m_mapObjects[kSysColorBrushBase + static_cast<std::uintptr_t>(i)] = o;
        }
        return p;
    }();
    return *s_pTables;
}

HGDIOBJ ObjectHandle(std::uintptr_t n) { return reinterpret_cast<HGDIOBJ>(n); }

// Takes the table lock itself, so it must not be called from code that already holds it.
HGDIOBJ AddObject(CGdiObject o) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    std::uintptr_t nKey = t.m_nNextObject++;
    t.m_mapObjects[nKey] = std::move(o);
    return ObjectHandle(nKey);
}
std::uintptr_t ObjectKey(HGDIOBJ h) { return reinterpret_cast<std::uintptr_t>(h); }
HDC ContextHandle(std::uintptr_t n) { return reinterpret_cast<HDC>(n); }
std::uintptr_t ContextKey(HDC h) { return reinterpret_cast<std::uintptr_t>(h); }

// The context stays in the table until ReleaseDC, so each successful BeginPaint, GetDC or ScreenDC
// needs its release.
HDC NewContext(HWND hWnd, bool bDraws, POINT ptOrigin, RECT rcClip) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    CDeviceContext dc;
    dc.m_hWnd = hWnd;
    // A request to draw is granted only on the composing thread while a framebuffer is set;
    // otherwise the context just measures.
    dc.m_bDraws = bDraws && t.m_pTarget && t.m_idTarget == std::this_thread::get_id();
    dc.m_ptOrigin = ptOrigin;
    dc.m_rcClip = rcClip;
    dc.m_hBrush = ObjectHandle(WHITE_BRUSH + 1);
    dc.m_hPen = ObjectHandle(BLACK_PEN + 1);
    dc.m_hFont = ObjectHandle(SYSTEM_FONT + 1);
    std::uintptr_t nKey = t.m_nNextContext++;
    t.m_mapContexts[nKey] = dc;
    return ContextHandle(nKey);
}

// Copies an entry of one of the tables out under their lock; false when there
// is none.
template <typename T>
bool CopyEntry(const std::map<std::uintptr_t, T>& map, std::uintptr_t nKey, T& out) {
    // The mutex is not recursive. Returning a copy lets the caller go on to other lookups and to
    // drawing after the lock is released.
    std::lock_guard lock(Tables().m_mutex);
    auto it = map.find(nKey);
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

bool CopyContext(HDC hDC, CDeviceContext& dc) { return CopyEntry(Tables().m_mapContexts, ContextKey(hDC), dc); }

// Runs fn on the stored context itself, so changes last. The lock is held meanwhile, so fn must
// not call anything that takes it, such as ObjectOf. The fallback has fn's return type and is
// returned for an unknown handle.
template <typename F>
auto WithContext(HDC hDC, F fn, decltype(fn(std::declval<CDeviceContext&>())) fallback) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    auto it = t.m_mapContexts.find(ContextKey(hDC));
    if (it == t.m_mapContexts.end()) return fallback;
    return fn(it->second);
}

bool ObjectOf(HGDIOBJ h, CGdiObject& o) { return CopyEntry(Tables().m_mapObjects, ObjectKey(h), o); }

// Null on any thread but the composing one, which keeps other threads from writing into the frame.
CFramebuffer* Target() {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    return t.m_idTarget == std::this_thread::get_id() ? t.m_pTarget : nullptr;
}

// Notes a text drawn into the frame being composed on this thread.
void RecordPaintedText(const std::u16string& str, const RECT& rc) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    if (t.m_idTarget == std::this_thread::get_id() && t.m_pTexts && !str.empty())
        t.m_pTexts->push_back(CPaintedText{str, rc});
}

// Moves a rectangle from the context's coordinates to the framebuffer's. With the origin at (10,
// 20), {0, 0, 5, 5} becomes {10, 20, 15, 25}. It does not clip.
RECT ToScreen(const CDeviceContext& dc, const RECT& rc) {
    RECT r = rc;
    OffsetRect(&r, dc.m_ptOrigin.x, dc.m_ptOrigin.y);
    return r;
}

}  // namespace

// Makes the calling thread the composing one. Both pointers are borrowed, so they must stay valid
// until a later call replaces them; pTexts may be null when no record of texts is wanted.
void SetComposeTarget(CFramebuffer* pFramebuffer, std::vector<CPaintedText>* pTexts) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    t.m_pTarget = pFramebuffer;
    t.m_pTexts = pTexts;
    t.m_idTarget = std::this_thread::get_id();
}

// Returns the previous target so that a caller can put it back afterwards. The pointer is kept,
// not copied, so the target must outlive its paint pass.
const CPaintTarget* SetPaintTarget(const CPaintTarget* pTarget) { return std::exchange(t_pPaintTarget, pTarget); }

// Leaves cr untouched and returns false for a null brush, an unknown handle or an object of
// another kind.
bool BrushColour(HBRUSH hBrush, COLORREF& cr) {
    CGdiObject o;
    if (!ObjectOf(hBrush, o) || o.m_bNull || o.m_eKind != EObjectKind::Brush) return false;
    cr = o.m_cr;
    return true;
}

// A context tied to no window, with rcOrigin's top left as its (0, 0). rcClip is in framebuffer
// pixels. It draws only if made on the composing thread.
HDC ScreenDC(const RECT& rcOrigin, const RECT& rcClip) {
    return NewContext(nullptr, true, POINT{rcOrigin.left, rcOrigin.top}, rcClip);
}

HBITMAP CreateBitmapObject(int nWidth, int nHeight, std::vector<std::uint8_t> vRgb) {
    // DrawBitmap indexes the pixels without further checks and relies on this exact size: a 2 by 3
    // bitmap needs 18 bytes.
    if (nWidth <= 0 || nHeight <= 0 || vRgb.size() != static_cast<std::size_t>(nWidth) * nHeight * 3) return nullptr;
    CGdiObject o;
    o.m_eKind = EObjectKind::Bitmap;
    o.m_nWidth = nWidth;
    o.m_nHeight = nHeight;
    o.m_pPixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(vRgb));
    return AddObject(std::move(o));
}

}  // namespace ui

using namespace ui;

// Returns null for a window that cannot be locked, and then leaves pPaint untouched. The window
// lock is a temporary that ends with the condition, so it is not held while the context is made.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) {
    if (!CLockedWindow{hWnd}) return nullptr;
    const CPaintTarget* pTarget = t_pPaintTarget;
    HDC hDC = nullptr;
    if (pTarget && HandleKey(pTarget->m_hWnd) == HandleKey(hWnd)) {
        hDC = NewContext(hWnd, true, POINT{pTarget->m_rcScreen.left, pTarget->m_rcScreen.top}, pTarget->m_rcClip);
    } else {
        // Outside its paint pass a window cannot draw; it gets WM_PAINT soon.
        MarkScreenDirty();
        hDC = NewContext(hWnd, false, POINT{}, RECT{});
    }
    if (pPaint) {
        pPaint->hdc = hDC;
        // Tells the caller that no background erase is pending.
        pPaint->fErase = FALSE;
        ClientRectOf(hWnd, pPaint->rcPaint);
    }
    return hDC;
}

// The context to release comes from pPaint, so the structure filled by BeginPaint has to be passed
// back unchanged.
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) {
    if (!pPaint) return FALSE;
    return ReleaseDC(hWnd, pPaint->hdc) ? TRUE : FALSE;
}

// With a null window it gives a context for measuring only. For the window being painted on this
// thread it draws just as BeginPaint's does, but unlike BeginPaint it never asks for a redraw.
HDC GetDC(HWND hWnd) {
    if (hWnd && !CLockedWindow{hWnd}) return nullptr;
    const CPaintTarget* pTarget = t_pPaintTarget;
    if (hWnd && pTarget && HandleKey(pTarget->m_hWnd) == HandleKey(hWnd))
        return NewContext(hWnd, true, POINT{pTarget->m_rcScreen.left, pTarget->m_rcScreen.top}, pTarget->m_rcClip);
    return NewContext(hWnd, false, POINT{}, RECT{});
}

int ReleaseDC(HWND /*hWnd*/, HDC hDC) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    return t.m_mapContexts.erase(ContextKey(hDC)) ? 1 : 0;
}

// Returns the previous mode. 0 can signal failure because the valid modes are 1 and 2.
int SetBkMode(HDC hDC, int nMode) {
    if (nMode != TRANSPARENT && nMode != OPAQUE) return 0;
    return WithContext(hDC, [&](CDeviceContext& dc) { return std::exchange(dc.m_nBkMode, nMode); }, 0);
}

int GetBkMode(HDC hDC) {
    return WithContext(hDC, [&](CDeviceContext& dc) { return dc.m_nBkMode; }, 0);
}

COLORREF SetTextColor(HDC hDC, COLORREF cr) {
    // The failure value has its top byte set, which no colour made with RGB has, so it cannot be
    // confused with a previous colour.
    return WithContext(hDC, [&](CDeviceContext& dc) { return std::exchange(dc.m_crText, cr); }, COLORREF(0xFFFFFFFF));
}

COLORREF GetTextColor(HDC hDC) {
    return WithContext(hDC, [&](CDeviceContext& dc) { return dc.m_crText; }, COLORREF(0xFFFFFFFF));
}

COLORREF SetBkColor(HDC hDC, COLORREF cr) {
    return WithContext(hDC, [&](CDeviceContext& dc) { return std::exchange(dc.m_crBack, cr); }, COLORREF(0xFFFFFFFF));
}

HGDIOBJ GetStockObject(int nObject) {
    // Numbers 9 to 12 pass this check but have no object, so the lookup below turns them into
    // null.
    if (nObject < WHITE_BRUSH || nObject > SYSTEM_FONT) return nullptr;
    CGdiObject o;
    return ObjectOf(ObjectHandle(static_cast<std::uintptr_t>(nObject) + 1), o)
               ? ObjectHandle(static_cast<std::uintptr_t>(nObject) + 1)
               : nullptr;
}

DWORD GetSysColor(int nIndex) { return SysColour(nIndex); }

HBRUSH GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= 32) return nullptr;
    return ObjectHandle(kSysColorBrushBase + static_cast<std::uintptr_t>(nIndex));
}

HBRUSH CreateSolidBrush(COLORREF cr) {
    CGdiObject o;
    o.m_eKind = EObjectKind::Brush;
    o.m_cr = cr;
    return AddObject(o);
}

// The width is ignored: Rectangle draws outlines one pixel thick.
HPEN CreatePen(int nStyle, int /*nWidth*/, COLORREF cr) {
    if (nStyle != PS_SOLID) return nullptr;
    CGdiObject o;
    o.m_eKind = EObjectKind::Pen;
    o.m_cr = cr;
    return AddObject(o);
}

HFONT CreateFontIndirectW(const LOGFONTW* pFont) {
    if (!pFont) return nullptr;
    // Heights of -24 and 24 both give 24 pixels. 0 is stored as it is, and TextPixels replaces it
    // when text is measured or drawn.
    const LONG nPixels = pFont->lfHeight < 0 ? -pFont->lfHeight : pFont->lfHeight;
    if (nPixels > kMaxFontPixels) return nullptr;
    CGdiObject o;
    o.m_eKind = EObjectKind::Font;
    o.m_nHeight = static_cast<int>(nPixels);
    return AddObject(o);
}

// Does not look at contexts that have the object selected. They keep the handle, but its lookup
// then fails: text falls back to the system size, and a pen or brush paints nothing.
BOOL DeleteObject(HGDIOBJ hObject) {
    CGdiTables& t = Tables();
    std::lock_guard lock(t.m_mutex);
    auto it = t.m_mapObjects.find(ObjectKey(hObject));
    if (it == t.m_mapObjects.end()) return FALSE;
    // Stock objects are never deleted; deleting one is allowed and does nothing.
    if (!it->second.m_bStock) t.m_mapObjects.erase(it);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject) {
    CGdiObject o;
    // The object is looked up before WithContext takes the lock, since ObjectOf needs the same
    // lock.
    if (!ObjectOf(hObject, o)) return nullptr;
    return WithContext(
        hDC,
        [&](CDeviceContext& dc) -> HGDIOBJ {
            switch (o.m_eKind) {
            case EObjectKind::Brush: return std::exchange(dc.m_hBrush, hObject);
            case EObjectKind::Pen: return std::exchange(dc.m_hPen, hObject);
            case EObjectKind::Font: return std::exchange(dc.m_hFont, hObject);
            // Bitmaps cannot be selected; the context stays as it was.
            default: return nullptr;
            }
        },
        static_cast<HGDIOBJ>(nullptr));
}

BOOL Rectangle(HDC hDC, int left, int top, int right, int bottom) {
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return FALSE;
    CFramebuffer* pFb = dc.m_bDraws ? Target() : nullptr;
    // An empty rectangle, or a context that does not draw, counts as success.
    if (!pFb || right <= left || bottom <= top) return TRUE;
    RECT rc = ToScreen(dc, RECT{left, top, right, bottom});
    CGdiObject pen, brush;
    bool bPen = ObjectOf(dc.m_hPen, pen) && !pen.m_bNull;
    bool bBrush = ObjectOf(dc.m_hBrush, brush) && !brush.m_bNull;
    RECT rcInside = rc;
    // The outline takes one pixel on each side. For {0, 0, 10, 5} the brush fills {1, 1, 9, 4},
    // and the pen covers rows 0 and 4 and columns 0 and 9. Without a pen the brush fills the whole
    // rectangle.
    if (bPen) InflateRect(&rcInside, -1, -1);
    if (bBrush) pFb->Fill(rcInside, brush.m_cr, dc.m_rcClip);
    if (bPen) {
        const RECT rcEdges[4] = {{rc.left, rc.top, rc.right, rc.top + 1},
                                 {rc.left, rc.bottom - 1, rc.right, rc.bottom},
                                 {rc.left, rc.top, rc.left + 1, rc.bottom},
                                 {rc.right - 1, rc.top, rc.right, rc.bottom}};
        for (const RECT& rcEdge : rcEdges) pFb->Fill(rcEdge, pen.m_cr, dc.m_rcClip);
    }
    return TRUE;
}

// Uses the brush passed in, not the selected one. A null brush returns 0, while a context that
// does not draw still returns 1.
int FillRect(HDC hDC, const RECT* pRect, HBRUSH hBrush) {
    if (!pRect) return 0;
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return 0;
    COLORREF cr = 0;
    if (!BrushColour(hBrush, cr)) return 0;
    if (CFramebuffer* pFb = dc.m_bDraws ? Target() : nullptr) pFb->Fill(ToScreen(dc, *pRect), cr, dc.m_rcClip);
    return 1;
}

namespace {

// The text size of the DC's font.
int TextPixels(const CDeviceContext& dc) {
    CGdiObject font;
    // The stock font has height 0, so it ends up at the system size, as does a font deleted while
    // selected.
    if (ObjectOf(dc.m_hFont, font) && font.m_eKind == EObjectKind::Font && font.m_nHeight > 0) return font.m_nHeight;
    return SystemFontPixels();
}

}  // namespace

int DrawTextW(HDC hDC, LPCWSTR pszText, int nCount, RECT* pRect, UINT uFormat) {
    if (!pszText || !pRect) return 0;
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return 0;
    // A negative count means the text ends at its terminating zero; otherwise exactly nCount units
    // are read.
    std::size_t nLength = nCount < 0 ? WideLength(pszText) : static_cast<std::size_t>(nCount);
    std::u16string_view strText(pszText, nLength);
    int nPixels = TextPixels(dc);
    CTextRenderer& font = CTextRenderer::Get();
    int nLineHeight = font.LineHeight(nPixels);
    int nWidth = pRect->right - pRect->left;
    int nHeight = pRect->bottom - pRect->top;
    std::vector<CTextLine> vLines = LayoutText(strText, nWidth, nHeight, uFormat, nPixels);
    int nTotal = static_cast<int>(vLines.size()) * nLineHeight;
    // Measuring ends here, before anything is drawn or recorded. Left and top stay as given.
    if (uFormat & DT_CALCRECT) {
        int nMax = 0;
        for (const CTextLine& line : vLines) nMax = std::max(nMax, line.m_nWidth);
        pRect->right = pRect->left + nMax;
        pRect->bottom = pRect->top + nTotal;
        return nTotal;
    }
    int y = pRect->top;
    if (uFormat & DT_SINGLELINE) {
        // Vertical alignment applies to single lines only. A 20-pixel line in a height of 40
        // starts 10 below the top; a line taller than the rectangle starts above it.
        if (uFormat & DT_VCENTER) y = pRect->top + (nHeight - nLineHeight) / 2;
        else if (uFormat & DT_BOTTOM) y = pRect->bottom - nLineHeight;
    }
    CFramebuffer* pFb = dc.m_bDraws ? Target() : nullptr;
    RECT rcClip = dc.m_rcClip;
    // DT_NOCLIP lifts only the limit of the text rectangle; the context's own clip still holds.
    if (!(uFormat & DT_NOCLIP)) {
        RECT rcScreen = ToScreen(dc, *pRect);
        IntersectRect(&rcClip, &rcClip, &rcScreen);
    }
    // Starts with left and right swapped, so that the minimum and maximum in the loop shrink it to
    // the lines actually placed.
    RECT rcBlock{pRect->right, y, pRect->left, y + nTotal};
    for (const CTextLine& line : vLines) {
        int x = pRect->left;
        if (uFormat & DT_CENTER) x = pRect->left + (nWidth - line.m_nWidth) / 2;
        else if (uFormat & DT_RIGHT) x = pRect->right - line.m_nWidth;
        rcBlock.left = std::min<LONG>(rcBlock.left, x);
        rcBlock.right = std::max<LONG>(rcBlock.right, x + line.m_nWidth);
        if (pFb) {
            RECT rcLine = ToScreen(dc, RECT{x, y, x + line.m_nWidth, y + nLineHeight});
            // The background covers only the line's own width, not the whole rectangle, and must
            // be filled before the glyphs are drawn over it.
            if (dc.m_nBkMode == OPAQUE) pFb->Fill(rcLine, dc.m_crBack, rcClip);
            font.Draw(*pFb, rcLine.left, rcLine.top, line.m_strText, nPixels, dc.m_crText, rcClip);
        }
        y += nLineHeight;
    }
    if (pFb) {
        // With no lines the block is still inverted, so it is reduced to zero width.
        if (rcBlock.right < rcBlock.left) rcBlock.right = rcBlock.left;
        // Records the text as passed in, not the laid-out lines, so wrapping or an ellipsis does
        // not alter it. The rectangle is in framebuffer pixels and is not clipped.
        RecordPaintedText(std::u16string(strText), ToScreen(dc, rcBlock));
    }
    return nTotal;
}

BOOL GetTextExtentPoint32W(HDC hDC, LPCWSTR pszText, int nCount, SIZE* pSize) {
    // Unlike DrawTextW, this takes no negative count.
    if (!pszText || !pSize || nCount < 0) return FALSE;
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return FALSE;
    int nPixels = TextPixels(dc);
    pSize->cx = CTextRenderer::Get().Width(std::u16string_view(pszText, static_cast<std::size_t>(nCount)), nPixels);
    pSize->cy = CTextRenderer::Get().LineHeight(nPixels);
    return TRUE;
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* pBits) {
    constexpr int kMaxSide = 4096;  // no screen is larger
    if (!pBits || nPlanes != 1 || (nBitCount != 8 && nBitCount != 24)) return nullptr;
    // Checked before the sizes are multiplied, so the largest bitmap has 4096 * 4096 * 3 bytes.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxSide || nHeight > kMaxSide) return nullptr;
    std::size_t nPixels = static_cast<std::size_t>(nWidth) * nHeight;
    const auto* p = static_cast<const std::uint8_t*>(pBits);
    std::vector<std::uint8_t> vRgb;
    if (nBitCount == 24) {
        vRgb.assign(p, p + nPixels * 3);
    } else {
        vRgb.resize(nPixels * 3);
        // A grey byte is repeated for red, green and blue, so 0x80 becomes 0x80, 0x80, 0x80.
        for (std::size_t i = 0; i < nPixels; ++i) vRgb[i * 3] = vRgb[i * 3 + 1] = vRgb[i * 3 + 2] = p[i];
    }
    return CreateBitmapObject(nWidth, nHeight, std::move(vRgb));
}

BOOL GetBitmapSize(HBITMAP hBitmap, SIZE* pSize) {
    CGdiObject o;
    if (!pSize || !ObjectOf(hBitmap, o) || o.m_eKind != EObjectKind::Bitmap) return FALSE;
    *pSize = SIZE{o.m_nWidth, o.m_nHeight};
    return TRUE;
}

BOOL DrawBitmap(HDC hDC, int x, int y, HBITMAP hBitmap) {
    CGdiObject o;
    if (!ObjectOf(hBitmap, o) || o.m_eKind != EObjectKind::Bitmap || !o.m_pPixels) return FALSE;
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return FALSE;
    CFramebuffer* pFb = dc.m_bDraws ? Target() : nullptr;
    if (!pFb) return TRUE;
    const std::vector<std::uint8_t>& v = *o.m_pPixels;
    for (int by = 0; by < o.m_nHeight; ++by)
        for (int bx = 0; bx < o.m_nWidth; ++bx) {
            const std::uint8_t* p = &v[(static_cast<std::size_t>(by) * o.m_nWidth + bx) * 3];
            // Coverage 255 replaces the pixel. Blend checks the clip for each pixel, so a bitmap
            // may lie partly outside it.
            pFb->Blend(dc.m_ptOrigin.x + x + bx, dc.m_ptOrigin.y + y + by, RGB(p[0], p[1], p[2]), 255, dc.m_rcClip);
        }
    return TRUE;
}

namespace {

// One pixel of a device-independent bitmap as a colour; the formats the
// picture call accepts.
enum class EDibFormat { Rgb565, Rgb555, Rgb24, Rgb32 };

// Decides whether a picture can be drawn and how DibPixel must read it. eFormat is set only when
// it returns true.
bool DibFormatOf(const BITMAPINFO& info, EDibFormat& eFormat) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    if (h.biBitCount == 16 && h.biCompression == BI_RGB) {
        eFormat = EDibFormat::Rgb555;
        return true;
    }
    // The pre-rotate flag is masked off, so such pictures are accepted and drawn as stored.
    if (h.biBitCount == 16 && (h.biCompression & ~BI_SRCPREROTATE) == BI_BITFIELDS) {
        // With bit fields, three masks follow the header where the colour table would be, so the
        // caller's structure must extend that far.
        const DWORD* pMasks = reinterpret_cast<const DWORD*>(&info.bmiColors[0]);
        if (pMasks[0] != kRgb565RedMask || pMasks[1] != kRgb565GreenMask || pMasks[2] != kRgb565BlueMask) return false;
        eFormat = EDibFormat::Rgb565;
        return true;
    }
    if (h.biCompression != BI_RGB) return false;
    if (h.biBitCount == 24) eFormat = EDibFormat::Rgb24;
    else if (h.biBitCount == 32) eFormat = EDibFormat::Rgb32;
    else return false;
    return true;
}

// x counts pixels from the start of the row. The caller keeps it inside the row, as nothing is
// checked here.
COLORREF DibPixel(const std::uint8_t* pRow, int x, EDibFormat eFormat) {
    switch (eFormat) {
    case EDibFormat::Rgb565: {
        // Pixels are stored low byte first. Each channel is scaled so that its maximum becomes
        // 255: bytes 00 F8 give 0xF800, whose red is 31 * 255 / 31 = 255, with green and blue 0.
        unsigned p = pRow[2 * x] | (pRow[2 * x + 1] << 8);
        return RGB(((p >> 11) & 0x1F) * 255 / 31, ((p >> 5) & 0x3F) * 255 / 63, (p & 0x1F) * 255 / 31);
    }
    case EDibFormat::Rgb555: {
        // Five bits for each channel; the top bit is ignored.
        unsigned p = pRow[2 * x] | (pRow[2 * x + 1] << 8);
        return RGB(((p >> 10) & 0x1F) * 255 / 31, ((p >> 5) & 0x1F) * 255 / 31, (p & 0x1F) * 255 / 31);
    }
    // Stored as blue, green, red, hence the reversed indexes. The 32-bit form has the same order
    // and a fourth byte that is not used.
    case EDibFormat::Rgb24: return RGB(pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]);
    case EDibFormat::Rgb32: return RGB(pRow[4 * x + 2], pRow[4 * x + 1], pRow[4 * x]);
    }
    return 0;
}

// Largest picture side accepted, so that the row arithmetic cannot overflow.
constexpr long kMaxDibSide = 16384;

}  // namespace

int StretchDIBits(HDC hDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, const void* pBits, const BITMAPINFO* pInfo, UINT /*uUsage*/, DWORD /*dwRop*/) {
    if (pBits == nullptr || pInfo == nullptr || nDestWidth <= 0 || nDestHeight <= 0 || nSrcWidth <= 0 ||
        nSrcHeight <= 0)
        return 0;
    const BITMAPINFOHEADER& h = pInfo->bmiHeader;
    long nWidth = h.biWidth;
    // The sign of the height only tells the row order, so the size checks use its magnitude.
    long nHeight = h.biHeight < 0 ? -static_cast<long>(h.biHeight) : h.biHeight;
    EDibFormat eFormat;
    if (nWidth <= 0 || nHeight <= 0 || nWidth > kMaxDibSide || nHeight > kMaxDibSide || !DibFormatOf(*pInfo, eFormat))
        return 0;
    // A source rectangle reaching outside the picture is refused, not trimmed: with a width of
    // 100, xSrc 60 and nSrcWidth 50 return 0.
    if (xSrc < 0 || ySrc < 0 || xSrc + nSrcWidth > nWidth || ySrc + nSrcHeight > nHeight) return 0;
    CDeviceContext dc;
    if (!CopyContext(hDC, dc)) return 0;
    CFramebuffer* pFb = dc.m_bDraws ? Target() : nullptr;
    if (!pFb) return nSrcHeight;
    const std::uint8_t* pData = static_cast<const std::uint8_t*>(pBits);
    // Rows of such bitmaps are padded to a multiple of four bytes: 3 pixels of 24 bits take 12
    // bytes, not 9.
    const long nStride = DibRowBytes(nWidth, h.biBitCount);
    const bool bBottomUp = h.biHeight > 0;
    for (int dy = 0; dy < nDestHeight; ++dy) {
        // Source rows count from the picture's top, whichever way it is stored.
        long nRow = ySrc + static_cast<long>(dy) * nSrcHeight / nDestHeight;
        // A positive height means the bottom row is stored first. In a picture 10 rows high, row 0
        // from the top is then stored row 9.
        long nStored = bBottomUp ? nHeight - 1 - nRow : nRow;
        const std::uint8_t* pRow = pData + nStored * nStride;
        for (int dx = 0; dx < nDestWidth; ++dx) {
            // Whole-number division picks the source column. Shrinking 10 columns to 4 reads
            // columns 0, 2, 5 and 7, and the result always stays below xSrc + nSrcWidth. Rows are
            // chosen the same way.
            int x = xSrc + static_cast<int>(static_cast<long>(dx) * nSrcWidth / nDestWidth);
            pFb->Blend(dc.m_ptOrigin.x + xDest + dx, dc.m_ptOrigin.y + yDest + dy, DibPixel(pRow, x, eFormat), 255,
                       dc.m_rcClip);
        }
    }
    return nSrcHeight;
}
