#pragma once
// Rectangle helpers. A rectangle holds its left and top edges and excludes its
// right and bottom ones, so one with right <= left or bottom <= top is empty.

#include "platform/ui/UiTypes.h"

BOOL SetRect(RECT* pRect, int left, int top, int right, int bottom);
BOOL InflateRect(RECT* pRect, int dx, int dy);
BOOL OffsetRect(RECT* pRect, int dx, int dy);
// The smallest rectangle holding both; an empty one adds nothing. FALSE when
// the result is empty.
BOOL UnionRect(RECT* pDest, const RECT* pA, const RECT* pB);
// The part both share, or all zeros (and FALSE) when they share nothing.
BOOL IntersectRect(RECT* pDest, const RECT* pA, const RECT* pB);
BOOL IsRectEmpty(const RECT* pRect);
