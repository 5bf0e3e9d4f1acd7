#pragma once
// The pixel layouts of camera frames and the conversions between them.
//
// RGB frames are device-independent bitmaps: rows padded to four bytes, bytes
// blue-green-red for 24 bits, RGB565 as little-endian 16-bit words. YUY2 holds
// two pixels in four bytes (Y0 U Y1 V, ITU-R BT.601 with video levels 16-235)
// and its rows always run top to bottom. Every function here takes sizes that
// the caller has checked (at least 1 x 1, even widths for YUY2).

#include "platform/camera/CameraSource.h"

#include <cstdint>

// Bytes in one row.
std::size_t FrameRowBytes(EPixelFormat ePixels, int nWidth);

// Writes the picture (its own size) as a frame: RGB bottom row first, YUY2 top
// row first.
void WritePictureFrame(const CPicture& picture, EPixelFormat ePixels, std::uint8_t* pFrame);

// Converts a frame to RGB565, bottom row first. bTopDown tells how the
// source's rows run (always true for YUY2).
void ConvertFrameToRgb565(EPixelFormat eFrom, const std::uint8_t* pFrom, int nWidth, int nHeight, bool bTopDown,
                          std::uint8_t* pTo);

inline std::uint16_t PackRgb565(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The channels of an RGB565 pixel widened to 8 bits.
inline void UnpackRgb565(std::uint16_t p, unsigned* pR, unsigned* pG, unsigned* pB) {
    unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    *pR = (r << 3) | (r >> 2);
    *pG = (g << 2) | (g >> 4);
    *pB = (b << 3) | (b >> 2);
}
