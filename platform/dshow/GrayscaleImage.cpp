#include "platform/dshow/GrayscaleImage.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kSwapXY = 4;
constexpr std::uint8_t kReverseX = 2;
constexpr std::uint8_t kReverseY = 1;

unsigned Rgb565Luma(unsigned p) {
    unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    // ITU-R BT.601 weights in eighths of a unit of 256.
    return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

// A half-open range of source rows or columns.
struct CSpan {
    int m_nBegin;
    int m_nEnd;
};

// The part of [0, nSource) that output index n of nOut covers; at least one.
CSpan Covered(int n, int nOut, int nSource) {
    int nBegin = static_cast<int>(static_cast<long long>(n) * nSource / nOut);
    int nEnd = static_cast<int>(static_cast<long long>(n + 1) * nSource / nOut);
    return {nBegin, std::max(nEnd, nBegin + 1)};
}

CSpan Reversed(CSpan span, int nSize) { return {nSize - span.m_nEnd, nSize - span.m_nBegin}; }

}  // namespace

bool PlanGrayFrame(int nSrcWidth, int nSrcHeight, std::uint8_t nFlags, int nMaxWidth, int nMaxHeight,
                   CGrayGeometry* pGeometry) {
    if (nSrcWidth < 1 || nSrcHeight < 1 || nMaxWidth < 1 || nMaxHeight < 1) return false;
    bool bSwap = (nFlags & kSwapXY) != 0;
    int nTurnedW = bSwap ? nSrcHeight : nSrcWidth, nTurnedH = bSwap ? nSrcWidth : nSrcHeight;
    // Only ever smaller: a larger frame would hold no more of the picture. The
    // side that meets its limit first sets the scale, in whole-number steps.
    long long nOutW = nTurnedW, nOutH = nTurnedH;
    if (nOutW > nMaxWidth || nOutH > nMaxHeight) {
        if (static_cast<long long>(nTurnedW) * nMaxHeight >= static_cast<long long>(nTurnedH) * nMaxWidth) {
            nOutW = nMaxWidth;
            nOutH = static_cast<long long>(nTurnedH) * nMaxWidth / nTurnedW;
        } else {
            nOutH = nMaxHeight;
            nOutW = static_cast<long long>(nTurnedW) * nMaxHeight / nTurnedH;
        }
    }
    pGeometry->m_nSrcWidth = nSrcWidth;
    pGeometry->m_nSrcHeight = nSrcHeight;
    pGeometry->m_nFlags = nFlags & (kSwapXY | kReverseX | kReverseY);
    pGeometry->m_nOutWidth = std::max(1, static_cast<int>(nOutW));
    pGeometry->m_nOutHeight = std::max(1, static_cast<int>(nOutH));
    return true;
}

void MakeGrayFrame(const CGrayGeometry& g, const std::uint8_t* pSrc, long nSrcStride, std::vector<std::uint32_t>& vWork,
                   std::uint8_t* pGray, std::uint8_t* pPreview, long nPreviewStride) {
    const int W = g.m_nSrcWidth, H = g.m_nSrcHeight;
    // Sums of luminance over every rectangle from the origin, so that the mean
    // of any source rectangle costs four reads.
    const std::size_t nSatWidth = static_cast<std::size_t>(W) + 1;
    vWork.assign(nSatWidth * (static_cast<std::size_t>(H) + 1), 0);
    for (int r = 0; r < H; ++r) {
        const std::uint8_t* pRow = pSrc + static_cast<std::size_t>(r) * nSrcStride;
        std::uint32_t nRowSum = 0;
        std::uint32_t* pSat = &vWork[(r + 1) * nSatWidth];
        const std::uint32_t* pAbove = &vWork[r * nSatWidth];
        for (int x = 0; x < W; ++x) {
            nRowSum += Rgb565Luma(pRow[2 * x] | (pRow[2 * x + 1] << 8));
            pSat[x + 1] = pAbove[x + 1] + nRowSum;
        }
    }
    const bool bSwap = (g.m_nFlags & kSwapXY) != 0;
    const int nTurnedW = bSwap ? H : W, nTurnedH = bSwap ? W : H;
    for (int v = 0; v < g.m_nOutHeight; ++v) {
        // Output rows run top first; with no flag, memory rows run bottom first.
        CSpan b = Reversed(Covered(v, g.m_nOutHeight, nTurnedH), nTurnedH);
        for (int u = 0; u < g.m_nOutWidth; ++u) {
            CSpan a = Covered(u, g.m_nOutWidth, nTurnedW);
            CSpan x = bSwap ? b : a, r = bSwap ? a : b;
            if (g.m_nFlags & kReverseX) x = Reversed(x, W);
            if (g.m_nFlags & kReverseY) r = Reversed(r, H);
            std::uint32_t nSum = vWork[r.m_nEnd * nSatWidth + x.m_nEnd] - vWork[r.m_nBegin * nSatWidth + x.m_nEnd] -
                                 vWork[r.m_nEnd * nSatWidth + x.m_nBegin] + vWork[r.m_nBegin * nSatWidth + x.m_nBegin];
            std::uint32_t nArea = static_cast<std::uint32_t>((x.m_nEnd - x.m_nBegin) * (r.m_nEnd - r.m_nBegin));
            pGray[static_cast<std::size_t>(v) * g.m_nOutWidth + u] = static_cast<std::uint8_t>((nSum + nArea / 2) / nArea);
            if (pPreview == nullptr) continue;
            const std::uint8_t* pPixel = pSrc + static_cast<std::size_t>((r.m_nBegin + r.m_nEnd) / 2) * nSrcStride +
                                         2 * ((x.m_nBegin + x.m_nEnd) / 2);
            std::uint8_t* pOut = pPreview + static_cast<std::size_t>(v) * nPreviewStride + 2 * u;
            pOut[0] = pPixel[0];
            pOut[1] = pPixel[1];
        }
    }
}
