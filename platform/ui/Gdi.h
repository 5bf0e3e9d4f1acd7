#pragma once
// Drawing: device contexts, brushes and pens, rectangles and text.
//
// A device context from BeginPaint during the window's WM_PAINT draws into the
// screen frame being composed, clipped to the window's visible part. Outside a
// paint pass (BeginPaint elsewhere, GetDC) a context measures text exactly the
// same way but draws nothing; BeginPaint there asks for a redraw instead, which
// comes back as WM_PAINT. Text is UTF-16 and rendered with the screen's font.

#include "platform/ui/UiTypes.h"

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
int SetBkMode(HDC hDC, int nMode);
int GetBkMode(HDC hDC);
COLORREF SetTextColor(HDC hDC, COLORREF crColor);
COLORREF GetTextColor(HDC hDC);
COLORREF SetBkColor(HDC hDC, COLORREF crColor);

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
HGDIOBJ GetStockObject(int nObject);

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
DWORD GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);

HBRUSH CreateSolidBrush(COLORREF crColor);
constexpr int PS_SOLID = 0;
HPEN CreatePen(int nStyle, int nWidth, COLORREF crColor);
// A font of the system's face at another size. Only the height counts: its
// magnitude is the text size in pixels (negative and positive alike), and 0
// means the system font's size. Null for a height above kMaxFontPixels.
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];
};
constexpr int kMaxFontPixels = 256;
HFONT CreateFontIndirectW(const LOGFONTW* pFont);
BOOL DeleteObject(HGDIOBJ hObject);
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject);

// Outline with the selected pen, inside filled with the selected brush; the
// right and bottom edges are excluded.
BOOL Rectangle(HDC hDC, int left, int top, int right, int bottom);
int FillRect(HDC hDC, const RECT* pRect, HBRUSH hBrush);

// Lays the text out in the rectangle and draws it (or, with DT_CALCRECT, only
// sets the rectangle's right and bottom to the laid-out block). CR LF, LF and
// CR break lines unless DT_SINGLELINE. DT_WORDBREAK wraps at spaces; a word
// wider than the rectangle is broken between letters rather than cut off.
// DT_END_ELLIPSIS ends text that does not fit with "…". Returns the height of
// the text, 0 on failure.
int DrawTextW(HDC hDC, LPCWSTR pszText, int nCount, RECT* pRect, UINT uFormat);

// The text's extent on one line. Text is measured and drawn at the size of the
// font selected into the DC.
BOOL GetTextExtentPoint32W(HDC hDC, LPCWSTR pszText, int nCount, SIZE* pSize);

// Bitmaps from the application's resources (see Resource.h), or made from
// pixels, drawn 1:1.
// Pixels: nBitCount 24 (red, green, blue bytes) or 8 (grey), rows top first,
// without padding; nPlanes is 1. Null for any other form. DeleteObject frees it.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* pBits);
BOOL DrawBitmap(HDC hDC, int x, int y, HBITMAP hBitmap);
BOOL GetBitmapSize(HBITMAP hBitmap, SIZE* pSize);

// Pictures from memory (device-independent bitmaps, see DibTypes.h): the
// source rectangle of the picture scaled to the destination rectangle
// (nearest pixel). Pictures of 16 bits (RGB565 bit fields, or 5-5-5 for
// BI_RGB), 24 and 32 bits a pixel are drawn. Returns the number of source rows
// used, 0 for a picture it cannot draw. Outside a paint pass nothing is drawn,
// as for every other drawing call.
struct BITMAPINFO;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
int StretchDIBits(HDC hDC, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, const void* pBits, const BITMAPINFO* pInfo, UINT uUsage, DWORD dwRop);
