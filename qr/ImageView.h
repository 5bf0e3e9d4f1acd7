#pragma once
// CImageView: a borrowed 8-bit image (the binary image or the grayscale frame) with
// every read checked against its size. The locating stages read pixels only through
// it, so none of them can index outside the frame whatever the geometry they
// compute. A view is a pointer and a size; it never owns the pixels and is kept no
// longer than the call that was given them.

#include <cstddef>
#include <cstdint>

#include "qr/Geometry.h"

namespace qr {

// Values of the binary image.
inline constexpr std::uint8_t kDarkPixel = 0;
inline constexpr std::uint8_t kLightPixel = 255;

// The binary value of a symbol's dark modules: light pixels for light-on-dark print.
constexpr std::uint8_t DarkValue(bool bInverted) { return bInverted ? kLightPixel : kDarkPixel; }
// The binary value of its light modules.
constexpr std::uint8_t LightValue(bool bInverted) { return bInverted ? kDarkPixel : kLightPixel; }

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
    // Whether all eight neighbours of (x, y) lie inside too.
    bool HoldsNeighbours(int x, int y) const { return x > 0 && y > 0 && x < m_nWidth - 1 && y < m_nHeight - 1; }

    // The pixel at (x, y), or kOutside.
    int At(int x, int y) const { return Contains(x, y) ? m_pPixels[Index(x, y)] : kOutside; }
    // The pixel a point falls in (coordinates rounded), or kOutside.
    int AtPoint(QRPoint pt) const { return At(RoundPixel(pt.x), RoundPixel(pt.y)); }
    // The pixel at (x, y) and its eight neighbours, for walks that look around
    // many pixels: Neighbourhood(x, y)[nOffset] with an offset of NeighbourOffset.
    // Only for a pixel whose neighbours HoldsNeighbours confirms.
    const std::uint8_t* Neighbourhood(int x, int y) const { return m_pPixels + Index(x, y); }
    std::ptrdiff_t NeighbourOffset(int dx, int dy) const { return static_cast<std::ptrdiff_t>(dy) * m_nWidth + dx; }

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
