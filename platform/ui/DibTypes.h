#pragma once
// Device-independent bitmaps as GDI and video formats describe them: the
// bitmap header, its colour masks, and the row layout every such picture
// shares. A positive height stores the bottom row first, a negative one the
// top row first; each row is padded to a multiple of four bytes.

#include "base/Types.h"

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes in every format that holds it");

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The header and what follows it: the three colour masks of BI_BITFIELDS (read
// as DWORDs) or a palette.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
// Set in the compression of a Windows CE camera picture that the driver has
// already turned for the display.
constexpr DWORD BI_SRCPREROTATE = 0x8000;

// The masks of 16-bit RGB565: red in bits 11-15, green 5-10, blue 0-4.
constexpr DWORD kRgb565RedMask = 0xF800;
constexpr DWORD kRgb565GreenMask = 0x07E0;
constexpr DWORD kRgb565BlueMask = 0x001F;

// Bytes in one row of a picture nWidth pixels wide at nBitCount bits a pixel.
constexpr long DibRowBytes(long nWidth, int nBitCount) { return (nWidth * nBitCount + 31) / 32 * 4; }
