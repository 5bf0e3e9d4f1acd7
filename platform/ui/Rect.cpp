/*
 * Does edge arithmetic on rectangles the caller owns, turning null pointers away before anything
 * is written; union and intersection both rely on the same emptiness test.
 */
#include "platform/ui/Rect.h"

#include <algorithm>

BOOL SetRect(RECT* pRect, int left, int top, int right, int bottom) {
    if (!pRect) return FALSE;
    *pRect = RECT{left, top, right, bottom};
    return TRUE;
}

// Negative amounts shrink: {0,0,10,10} with dx -6 gets left 6 and right 4, which then counts as
// empty.
BOOL InflateRect(RECT* pRect, int dx, int dy) {
    if (!pRect) return FALSE;
    pRect->left -= dx;
    pRect->top -= dy;
    pRect->right += dx;
    pRect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(RECT* pRect, int dx, int dy) {
    if (!pRect) return FALSE;
    pRect->left += dx;
    pRect->right += dx;
    pRect->top += dy;
    pRect->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* pRect) {
    return !pRect || pRect->right <= pRect->left || pRect->bottom <= pRect->top;
}

BOOL UnionRect(RECT* pDest, const RECT* pA, const RECT* pB) {
    if (!pDest || !pA || !pB) return FALSE;
    // Empty inputs are set aside first, as min and max would stretch {50,50,60,60} to the origin
    // if joined with {0,0,0,0}.
    if (IsRectEmpty(pA)) {
        *pDest = *pB;
    } else if (IsRectEmpty(pB)) {
        *pDest = *pA;
    } else {
        *pDest = RECT{std::min(pA->left, pB->left), std::min(pA->top, pB->top), std::max(pA->right, pB->right),
                      std::max(pA->bottom, pB->bottom)};
    }
    return IsRectEmpty(pDest) ? FALSE : TRUE;
}

BOOL IntersectRect(RECT* pDest, const RECT* pA, const RECT* pB) {
    if (!pDest || !pA || !pB) return FALSE;
    // Built in a local, so pDest may be pA or pB.
    RECT rc{std::max(pA->left, pB->left), std::max(pA->top, pB->top), std::min(pA->right, pB->right),
            std::min(pA->bottom, pB->bottom)};
    if (IsRectEmpty(&rc)) rc = RECT{0, 0, 0, 0};
    *pDest = rc;
    return IsRectEmpty(&rc) ? FALSE : TRUE;
}
