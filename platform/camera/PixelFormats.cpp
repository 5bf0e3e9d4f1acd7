/*
 * Turns camera pictures into raw frames and raw frames into RGB565, one row at a time. Both public
 * conversions work alike: they take the stride from FrameRowBytes, pick the destination row so
 * that RGB output ends up bottom row first, and hand the row to a helper chosen by pixel format.
 * The helpers know only pixel order within a row and leave row padding alone. Nothing is allocated
 * or bounds-checked here, so the caller's buffers must already hold the full padded frame.
 */
#include "platform/camera/PixelFormats.h"

#include <algorithm>

namespace {

// Clamps before narrowing, because the cast alone would wrap 256 round to 0 and turn a bright
// pixel dark.
std::uint8_t Clamp(int n) { return static_cast<std::uint8_t>(std::clamp(n, 0, 255)); }

// BT.601 with video levels, in fixed point with 8 fractional bits.
void RgbToYuv(int r, int g, int b, int* pY, int* pU, int* pV) {
    *pY = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    *pU = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    *pV = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

void YuvToRgb(int y, int u, int v, unsigned* pR, unsigned* pG, unsigned* pB) {
    // Coefficients are scaled by 256, and the 128 added below rounds before the shift. With
    // neutral chroma (128), luma 16 gives 0 and luma 235 gives (298 * 219 + 128) >> 8 = 255.
    int c = 298 * (y - 16), d = u - 128, e = v - 128;
    *pR = Clamp((c + 409 * e + 128) >> 8);
    *pG = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    *pB = Clamp((c + 516 * d + 128) >> 8);
}

void WriteRgb565Row(const std::uint8_t* pRgb, int nWidth, std::uint8_t* pOut) {
    for (int x = 0; x < nWidth; ++x, pRgb += 3) {
        std::uint16_t p = PackRgb565(pRgb[0], pRgb[1], pRgb[2]);
        // Low byte first, written bytewise so that the host's byte order has no effect: pure red,
        // 0xF800, is stored as 00 F8.
        pOut[2 * x] = static_cast<std::uint8_t>(p);
        pOut[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
    }
}

void WriteRgb24Row(const std::uint8_t* pRgb, int nWidth, std::uint8_t* pOut) {
    for (int x = 0; x < nWidth; ++x, pRgb += 3, pOut += 3) {
        pOut[0] = pRgb[2];
        pOut[1] = pRgb[1];
        pOut[2] = pRgb[0];
    }
}

void WriteYuy2Row(const std::uint8_t* pRgb, int nWidth, std::uint8_t* pOut) {
    for (int x = 0; x + 1 < nWidth; x += 2, pRgb += 6, pOut += 4) {
        int y0, u0, v0, y1, u1, v1;
        RgbToYuv(pRgb[0], pRgb[1], pRgb[2], &y0, &u0, &v0);
        RgbToYuv(pRgb[3], pRgb[4], pRgb[5], &y1, &u1, &v1);
        pOut[0] = Clamp(y0);
        // Two neighbouring pixels share one chroma pair, so theirs is averaged while each keeps
        // its own luma.
        pOut[1] = Clamp((u0 + u1) / 2);
        pOut[2] = Clamp(y1);
        pOut[3] = Clamp((v0 + v1) / 2);
    }
}

void StoreRgb565(std::uint8_t* pOut, int x, unsigned r, unsigned g, unsigned b) {
    std::uint16_t p = PackRgb565(r, g, b);
    pOut[2 * x] = static_cast<std::uint8_t>(p);
    pOut[2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
}

void ConvertYuy2Row(const std::uint8_t* pIn, int nWidth, std::uint8_t* pOut) {
    // Steps by pairs; with an odd width the last pixel would be left unwritten.
    for (int x = 0; x + 1 < nWidth; x += 2, pIn += 4) {
        unsigned r, g, b;
        YuvToRgb(pIn[0], pIn[1], pIn[3], &r, &g, &b);
        StoreRgb565(pOut, x, r, g, b);
        YuvToRgb(pIn[2], pIn[1], pIn[3], &r, &g, &b);
        StoreRgb565(pOut, x + 1, r, g, b);
    }
}

void ConvertRgb24Row(const std::uint8_t* pIn, int nWidth, std::uint8_t* pOut) {
    for (int x = 0; x < nWidth; ++x, pIn += 3) StoreRgb565(pOut, x, pIn[2], pIn[1], pIn[0]);
}

}  // namespace

std::size_t FrameRowBytes(EPixelFormat ePixels, int nWidth) {
    int nBits = ePixels == EPixelFormat::Rgb24 ? 24 : 16;
    // Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which makes 4
    // words or 16 bytes, the last one padding.
    return static_cast<std::size_t>((nWidth * nBits + 31) / 32 * 4);
}

std::size_t CaptureFrameBytes(const CCaptureFormat& format) {
    return FrameRowBytes(format.m_ePixels, format.m_nWidth) * static_cast<std::size_t>(format.m_nHeight);
}

void WritePictureFrame(const CPicture& picture, EPixelFormat ePixels, std::uint8_t* pFrame) {
    const std::size_t cbRow = FrameRowBytes(ePixels, picture.m_nWidth);
    for (int y = 0; y < picture.m_nHeight; ++y) {
        int nStored = ePixels == EPixelFormat::Yuy2 ? y : picture.m_nHeight - 1 - y;
        std::uint8_t* pOut = pFrame + static_cast<std::size_t>(nStored) * cbRow;
        switch (ePixels) {
        case EPixelFormat::Rgb565: WriteRgb565Row(picture.Row(y), picture.m_nWidth, pOut); break;
        case EPixelFormat::Rgb24: WriteRgb24Row(picture.Row(y), picture.m_nWidth, pOut); break;
        case EPixelFormat::Yuy2: WriteYuy2Row(picture.Row(y), picture.m_nWidth, pOut); break;
        }
    }
}

void ConvertFrameToRgb565(EPixelFormat eFrom, const std::uint8_t* pFrom, int nWidth, int nHeight, bool bTopDown,
                          std::uint8_t* pTo) {
    const std::size_t cbIn = FrameRowBytes(eFrom, nWidth);
    const std::size_t cbOut = FrameRowBytes(EPixelFormat::Rgb565, nWidth);
    for (int y = 0; y < nHeight; ++y) {
        const std::uint8_t* pIn = pFrom + static_cast<std::size_t>(y) * cbIn;
        // Row y of the source is picture row y when it runs top-down.
        int nOutRow = bTopDown ? nHeight - 1 - y : y;
        std::uint8_t* pOut = pTo + static_cast<std::size_t>(nOutRow) * cbOut;
        switch (eFrom) {
        // Source and destination strides are equal in this case, so the copy takes the padding
        // along.
        case EPixelFormat::Rgb565: std::copy(pIn, pIn + cbOut, pOut); break;
        case EPixelFormat::Rgb24: ConvertRgb24Row(pIn, nWidth, pOut); break;
        case EPixelFormat::Yuy2: ConvertYuy2Row(pIn, nWidth, pOut); break;
        }
    }
}

void CPicture::Resize(int nWidth, int nHeight) {
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Clears to black even when the size is unchanged.
    m_vRgb.assign(static_cast<std::size_t>(nWidth) * nHeight * 3, 0);
}
