#pragma once
// CImageView: a borrowed 8-bit image (the binary image or the grayscale frame) with
// every read checked against its size. The locating stages read pixels only through
// it, so none of them can index outside the frame whatever the geometry they
// compute. A view is a pointer and a size; it never owns the pixels and is kept no
// longer than the call that was given them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qr/Geometry.h"

namespace qr {

// Values of the binary image.
inline constexpr std::uint8_t kDarkPixel = 0;
inline constexpr std::uint8_t kLightPixel = 255;

// The binary value of a symbol's dark modules: light pixels for light-on-dark print.
constexpr std::uint8_t DarkValue(bool bInverted) { return bInverted ? kLightPixel : kDarkPixel; }
// The binary value of its light modules.
constexpr std::uint8_t LightValue(bool bInverted) { return bInverted ? kDarkPixel : kLightPixel; }

// Eight consecutive pixels as one word, the first pixel in the lowest byte.
inline std::uint64_t LoadPixels(const std::uint8_t* p) {
    std::uint64_t nWord = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&nWord, p, sizeof nWord);
    } else {
        for (int i = 7; i >= 0; --i) nWord = (nWord << 8) | p[i];
    }
    return nWord;
}

class CImageView {
public:
    // What At gives outside the image: no pixel value, so it matches no colour.
    static constexpr int kOutside = -1;

    CImageView() = default;
    CImageView(const std::uint8_t* pPixels, int nWidth, int nHeight)
        : m_pPixels(pPixels), m_nWidth(pPixels != nullptr && nWidth > 0 && nHeight > 0 ? nWidth : 0),
          m_nHeight(pPixels != nullptr && nWidth > 0 && nHeight > 0 ? nHeight : 0) {}

    bool IsEmpty() const { return m_nWidth == 0; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }

    // The pixel at (x, y), or kOutside.
    int At(int x, int y) const { return Contains(x, y) ? m_pPixels[Index(x, y)] : kOutside; }
    // The pixel a point falls in (coordinates rounded), or kOutside.
    int AtPoint(QRPoint pt) const { return At(RoundPixel(pt.x), RoundPixel(pt.y)); }
    // The address of pixel (x, y), for walks that read around a pixel with fixed
    // offsets; only for a pixel whose neighbours the caller knows to be inside.
    const std::uint8_t* PixelPointer(int x, int y) const { return Contains(x, y) ? m_pPixels + Index(x, y) : nullptr; }

    // Which of the eight neighbours of (x, y) hold nValue: bit 0 for the upper left
    // one, then clockwise (up, upper right, right, lower right, down, lower left,
    // left). Neighbours outside the image hold no value.
    unsigned NeighboursEqualTo(int x, int y, int nValue) const {
        if (x > 0 && y > 0 && x < m_nWidth - 1 && y < m_nHeight - 1) {
            // All eight inside: read them straight from the rows above and below.
            const std::uint8_t* pAbove = m_pPixels + Index(x, y - 1);
            const std::uint8_t* pHere = pAbove + m_nWidth;
            const std::uint8_t* pBelow = pHere + m_nWidth;
            return static_cast<unsigned>(pAbove[-1] == nValue) | static_cast<unsigned>(pAbove[0] == nValue) << 1 |
                   static_cast<unsigned>(pAbove[1] == nValue) << 2 | static_cast<unsigned>(pHere[1] == nValue) << 3 |
                   static_cast<unsigned>(pBelow[1] == nValue) << 4 | static_cast<unsigned>(pBelow[0] == nValue) << 5 |
                   static_cast<unsigned>(pBelow[-1] == nValue) << 6 | static_cast<unsigned>(pHere[-1] == nValue) << 7;
        }
        return static_cast<unsigned>(At(x - 1, y - 1) == nValue) | static_cast<unsigned>(At(x, y - 1) == nValue) << 1 |
               static_cast<unsigned>(At(x + 1, y - 1) == nValue) << 2 | static_cast<unsigned>(At(x + 1, y) == nValue) << 3 |
               static_cast<unsigned>(At(x + 1, y + 1) == nValue) << 4 | static_cast<unsigned>(At(x, y + 1) == nValue) << 5 |
               static_cast<unsigned>(At(x - 1, y + 1) == nValue) << 6 | static_cast<unsigned>(At(x - 1, y) == nValue) << 7;
    }

    // One whole row or column, for scans along it; an empty line outside the image.
    struct CLine {
        const std::uint8_t* pFirst = nullptr;
        std::ptrdiff_t nStride = 0;
        int nLength = 0;
        std::uint8_t operator[](int i) const { return pFirst[i * nStride]; }
    };
    CLine Row(int y) const {
        if (y < 0 || y >= m_nHeight) return {};
        return {m_pPixels + Index(0, y), 1, m_nWidth};
    }
    CLine Column(int x) const {
        if (x < 0 || x >= m_nWidth) return {};
        return {m_pPixels + x, m_nWidth, m_nHeight};
    }

private:
    std::ptrdiff_t Index(int x, int y) const { return static_cast<std::ptrdiff_t>(y) * m_nWidth + x; }

    const std::uint8_t* m_pPixels = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

}  // namespace qr
