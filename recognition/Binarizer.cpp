#include "recognition/Binarizer.h"

#include "base/Otsu.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/Assert.h"
#include "recognition/BinarizerNodes.h"

namespace {

constexpr int kLevels = 256;
constexpr std::uint8_t kDark = 0;
constexpr std::uint8_t kLight = 255;

// Grid nodes are addressed row x 11 + column.
constexpr int NodeIndex(int nRow, int nColumn) { return nRow * CBinarizer::kGridNodes + nColumn; }

// A node threshold below this would make every pixel light.
constexpr std::uint8_t kLowestThreshold = 1;

// Weights of the node threshold: most of it is the block mean (22/25), pulled
// towards the block minimum (1/25 per unit of the variance ratio), plus a term that
// grows with the contrast where the node is busier than its neighbourhood.
constexpr double kContrastWeight = 0.025;
constexpr std::int64_t kMinimumDivisor = 25;
constexpr std::int64_t kMeanWeight = 22;
constexpr std::int64_t kMeanDivisor = 25;

// Above any threshold that matters; keeps the conversion from double defined.
constexpr double kThresholdCap = 65535.0;

void PutLittleEndian(std::vector<std::uint8_t>& vOut, std::uint32_t nValue, int nBytes) {
    for (int i = 0; i < nBytes; ++i) vOut.push_back(static_cast<std::uint8_t>(nValue >> (8 * i)));
}


// The smallest value of each cell between the edges that block windows can have:
// multiples of the block size, and the last column or row, which windows stop
// before. Every window is a union of whole cells, so its minimum takes a few
// look-ups instead of a pass over its pixels.
class CCellMinima {
public:
    CCellMinima(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight, int nBlockWidth, int nBlockHeight) {
        m_nColumnEdges = CollectEdges(m_pColumnEdges, nWidth, nBlockWidth);
        m_nRowEdges = CollectEdges(m_pRowEdges, nHeight, nBlockHeight);
        for (int cy = 0; cy + 1 < m_nRowEdges; ++cy)
            for (int cx = 0; cx + 1 < m_nColumnEdges; ++cx) m_pMinima[cy * kMaxCells + cx] = 255;
        for (int cy = 0; cy + 1 < m_nRowEdges; ++cy) {
            for (int y = m_pRowEdges[cy]; y < m_pRowEdges[cy + 1]; ++y) {
                const std::uint8_t* pRow = pImgGrayscale + static_cast<std::size_t>(y) * nWidth;
                std::uint8_t* pMinima = m_pMinima + cy * kMaxCells;
                for (int cx = 0; cx + 1 < m_nColumnEdges; ++cx) {
                    std::uint8_t nMinimum = pMinima[cx];
                    for (int x = m_pColumnEdges[cx]; x < m_pColumnEdges[cx + 1]; ++x)
                        if (pRow[x] < nMinimum) nMinimum = pRow[x];
                    pMinima[cx] = nMinimum;
                }
            }
        }
    }

    // The minimum over x0 <= x < x1, y0 <= y < y1; 255 for an empty window.
    std::uint8_t Minimum(int x0, int x1, int y0, int y1) const {
        int cx0 = EdgeIndex(m_pColumnEdges, m_nColumnEdges, x0);
        int cx1 = EdgeIndex(m_pColumnEdges, m_nColumnEdges, x1);
        int cy0 = EdgeIndex(m_pRowEdges, m_nRowEdges, y0);
        int cy1 = EdgeIndex(m_pRowEdges, m_nRowEdges, y1);
        ASSERT(cx0 >= 0 && cx1 >= 0 && cy0 >= 0 && cy1 >= 0);
        std::uint8_t nMinimum = 255;
        if (cx0 < 0 || cx1 < 0 || cy0 < 0 || cy1 < 0) return nMinimum;
        for (int cy = cy0; cy < cy1; ++cy)
            for (int cx = cx0; cx < cx1; ++cx)
                if (m_pMinima[cy * kMaxCells + cx] < nMinimum) nMinimum = m_pMinima[cy * kMaxCells + cx];
        return nMinimum;
    }

private:
    // Windows reach two blocks beyond the last node: edges 0 .. 12 blocks, plus the last pixel.
    static constexpr int kMaxBlockEdges = CBinarizer::kGridNodes + 2;
    static constexpr int kMaxEdges = kMaxBlockEdges + 1;
    static constexpr int kMaxCells = kMaxEdges - 1;

    static int CollectEdges(int* pEdges, int nSide, int nBlock) {
        int nCount = 0;
        for (int k = 0; k < kMaxBlockEdges && k * nBlock < nSide - 1; ++k) pEdges[nCount++] = k * nBlock;
        pEdges[nCount++] = nSide - 1;
        return nCount;
    }

    static int EdgeIndex(const int* pEdges, int nCount, int nValue) {
        for (int i = 0; i < nCount; ++i)
            if (pEdges[i] == nValue) return i;
        return -1;
    }

    int m_pColumnEdges[kMaxEdges] = {};
    int m_pRowEdges[kMaxEdges] = {};
    int m_nColumnEdges = 0;
    int m_nRowEdges = 0;
    std::uint8_t m_pMinima[kMaxCells * kMaxCells] = {};
};

// The statistics of the window of nRadius blocks around node (nColumn, nRow): the
// minimum from the cells, the sums from the summed-area grids.
CBlockStats GetBlockStats(const CCellMinima& minima, int nWidth, int nHeight, int nBlockWidth, int nBlockHeight,
                          const std::uint64_t* pIntensities, const std::uint64_t* pIntensities2, int nColumn,
                          int nRow, int nRadius) {
    CBlockStats stats;
    ASSERT(pIntensities);
    ASSERT(pIntensities2);
    if (pIntensities == nullptr || pIntensities2 == nullptr) return stats;

    // Pixel window x0 <= x < x1, y0 <= y < y1.
    int x0 = nColumn - nRadius < 0 ? 0 : (nColumn - nRadius) * nBlockWidth;
    int x1 = (nColumn + nRadius) * nBlockWidth;
    if (x1 >= nWidth) x1 = nWidth - 1;
    int y0 = nRow - nRadius < 0 ? 0 : (nRow - nRadius) * nBlockHeight;
    int y1 = (nRow + nRadius) * nBlockHeight;
    if (y1 >= nHeight) y1 = nHeight - 1;
    stats.m_nMinimum = minima.Minimum(x0, x1, y0, y1);

    const int nLast = CBinarizer::kGridBlocks;
    int gx0 = nColumn - nRadius < 0 ? 0 : nColumn - nRadius;
    int gx1 = nColumn + nRadius > nLast ? nLast : nColumn + nRadius;
    int gy0 = nRow - nRadius < 0 ? 0 : nRow - nRadius;
    int gy1 = nRow + nRadius > nLast ? nLast : nRow + nRadius;

    std::uint64_t nSum = pIntensities[NodeIndex(gy1, gx1)] - pIntensities[NodeIndex(gy1, gx0)] -
                         pIntensities[NodeIndex(gy0, gx1)] + pIntensities[NodeIndex(gy0, gx0)];
    stats.m_nCount = (y1 - y0) * (x1 - x0);
    // A 10-pixel side leaves the last node's radius-1 window empty.
    if (stats.m_nCount <= 0) return stats;
    std::int64_t nMean = static_cast<std::int64_t>(nSum) / stats.m_nCount;
    stats.m_nMean = static_cast<std::uint8_t>(nMean);

    std::uint64_t nSquares = pIntensities2[NodeIndex(gy0, gx0)] - pIntensities2[NodeIndex(gy1, gx0)] -
                             pIntensities2[NodeIndex(gy0, gx1)] + pIntensities2[NodeIndex(gy1, gx1)];
    // In 64 bits: a 32-bit product overflows for bright windows of large frames.
    std::int64_t nMeanSquares = static_cast<std::int64_t>(stats.m_nMean) * stats.m_nMean * stats.m_nCount;
    stats.m_nSpread = static_cast<std::int64_t>(nSquares) - nMeanSquares;
    return stats;
}

}  // namespace

bool DumpBinaryImage(const char* pszPath, const std::uint8_t* pImage, int nWidth, int nHeight) {
    constexpr std::uint32_t kPixelOffset = 62;  // 14 file header + 40 info header + 8 palette
    constexpr std::uint32_t kInfoSize = 40;
    constexpr std::uint32_t kColours = 2;
    if (pszPath == nullptr || pImage == nullptr || nWidth <= 0 || nHeight <= 0) return false;
    const std::uint32_t nPixels = static_cast<std::uint32_t>(nWidth) * static_cast<std::uint32_t>(nHeight);

    std::vector<std::uint8_t> vFile;
    vFile.reserve(kPixelOffset + nPixels);
    vFile.push_back('B');
    vFile.push_back('M');
    PutLittleEndian(vFile, nPixels + kPixelOffset, 4);
    PutLittleEndian(vFile, 0, 2);
    PutLittleEndian(vFile, 0, 2);
    PutLittleEndian(vFile, kPixelOffset, 4);
    PutLittleEndian(vFile, kInfoSize, 4);
    PutLittleEndian(vFile, static_cast<std::uint32_t>(nWidth), 4);
    // A positive height means bottom-up rows: viewers show the dump upside down.
    PutLittleEndian(vFile, static_cast<std::uint32_t>(nHeight), 4);
    PutLittleEndian(vFile, 1, 2);  // planes
    PutLittleEndian(vFile, 8, 2);  // bits per pixel
    PutLittleEndian(vFile, 0, 4);  // no compression
    PutLittleEndian(vFile, nPixels, 4);
    PutLittleEndian(vFile, 0, 4);
    PutLittleEndian(vFile, 0, 4);
    PutLittleEndian(vFile, kColours, 4);
    PutLittleEndian(vFile, 0, 4);
    PutLittleEndian(vFile, 0x00000000u, 4);  // palette entry 0: black
    PutLittleEndian(vFile, 0x00FFFFFFu, 4);  // palette entry 1: white
    for (std::uint32_t i = 0; i < nPixels; ++i) vFile.push_back(pImage[i] == kDark ? 0 : 1);

    std::FILE* pFile = std::fopen(pszPath, "wb+");
    if (pFile == nullptr) return false;
    bool bWritten = std::fwrite(vFile.data(), 1, vFile.size(), pFile) == vFile.size();
    bWritten = std::fclose(pFile) == 0 && bWritten;
    return bWritten;
}

std::uint32_t ComputeNodeThreshold(const CBlockStats& statsNear, const CBlockStats& statsWide) {
    // The variance near the node against that of the wider neighbourhood.
    std::int32_t k = 1;
    std::int64_t nDenominator = static_cast<std::int64_t>(statsNear.m_nCount) * statsWide.m_nSpread;
    if (statsWide.m_nSpread > 0 && nDenominator != 0)
        k = static_cast<std::int32_t>(static_cast<std::int64_t>(statsWide.m_nCount) * statsNear.m_nSpread /
                                      nDenominator);

    const std::int64_t nMean = statsNear.m_nMean;
    const std::int64_t nMinimum = statsNear.m_nMinimum;
    double fThreshold = static_cast<double>(nMean - nMinimum) * k * std::sqrt(static_cast<double>(k)) * kContrastWeight;
    fThreshold += static_cast<double>(nMinimum * k / kMinimumDivisor);
    fThreshold += static_cast<double>(nMean * kMeanWeight / kMeanDivisor);
    if (!(fThreshold >= 0.0)) return 0;  // also a negative ratio, whose root is NaN
    if (fThreshold >= kThresholdCap) return static_cast<std::uint32_t>(kThresholdCap);
    return static_cast<std::uint32_t>(fThreshold);
}

std::uint8_t StoreNodeThreshold(std::uint32_t nThreshold) {
    if (nThreshold > 255) return 255;
    if (nThreshold <= kLowestThreshold) return kLowestThreshold;
    return static_cast<std::uint8_t>(nThreshold);
}

CBinarizer::CBinarizer() = default;
CBinarizer::~CBinarizer() = default;

bool CBinarizer::Prepare(int nWidth, int nHeight) {
    if (nWidth < kMinFrameSide || nHeight < kMinFrameSide) return false;
    if (static_cast<long long>(nWidth) * nHeight > kMaxFramePixels) return false;
    if (nWidth == m_nWidth && nHeight == m_nHeight && m_pBinarized) return true;

    const std::size_t nPixels = static_cast<std::size_t>(nWidth) * nHeight;
    constexpr std::size_t kNodes = kGridNodes * kGridNodes;
    std::unique_ptr<std::uint8_t[]> pBinarized(new (std::nothrow) std::uint8_t[nPixels]());
    std::unique_ptr<std::uint64_t[]> pIntensities(new (std::nothrow) std::uint64_t[kNodes]());
    std::unique_ptr<std::uint64_t[]> pIntensities2(new (std::nothrow) std::uint64_t[kNodes]());
    std::unique_ptr<std::uint8_t[]> pToInterpolate(new (std::nothrow) std::uint8_t[kNodes]());
    if (!pBinarized || !pIntensities || !pIntensities2 || !pToInterpolate) return false;

    m_pBinarized = std::move(pBinarized);
    m_pIntensities = std::move(pIntensities);
    m_pIntensities2 = std::move(pIntensities2);
    m_pToInterpolate = std::move(pToInterpolate);
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nBlockWidth = nWidth / kGridBlocks;
    m_nBlockHeight = nHeight / kGridBlocks;
    return true;
}

const std::uint8_t* CBinarizer::Binarize(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight, bool bGlobal) {
    ASSERT(pImgGrayscale);
    if (pImgGrayscale == nullptr || !Prepare(nWidth, nHeight)) return nullptr;
    if (bGlobal) {
        BinarizeGlobal(pImgGrayscale);
    } else {
        BinarizeLocal(pImgGrayscale);
    }
    return m_pBinarized.get();
}

void CountLevels(const std::uint8_t* pPixels, std::size_t nPixels, float pHistogram[256]) {
    // Four tables of whole counts, so that neighbouring pixels of the same value do
    // not wait on one another's addition. Counting 1.0 up in single precision is
    // exact until 2^24 and stays there, so each bin is the count, capped at 2^24:
    // the same floats as adding 1.0 per pixel.
    constexpr std::uint32_t kExactFloatCount = 1u << 24;
    std::uint32_t nCounts[4][kLevels] = {};
    std::size_t i = 0;
    for (; i + 4 <= nPixels; i += 4) {
        ++nCounts[0][pPixels[i]];
        ++nCounts[1][pPixels[i + 1]];
        ++nCounts[2][pPixels[i + 2]];
        ++nCounts[3][pPixels[i + 3]];
    }
    for (; i < nPixels; ++i) ++nCounts[0][pPixels[i]];
    for (int nLevel = 0; nLevel < kLevels; ++nLevel) {
        const std::uint32_t nCount = nCounts[0][nLevel] + nCounts[1][nLevel] + nCounts[2][nLevel] + nCounts[3][nLevel];
        pHistogram[nLevel] = static_cast<float>(nCount < kExactFloatCount ? nCount : kExactFloatCount);
    }
}

int CBinarizer::BinarizeGlobal(const std::uint8_t* pImgGrayscale) {
    ASSERT(m_pBinarized);
    ASSERT(pImgGrayscale);
    if (!m_pBinarized || pImgGrayscale == nullptr) return -1;

    const std::size_t nPixels = static_cast<std::size_t>(m_nWidth) * m_nHeight;
    float pHistogram[kLevels];
    CountLevels(pImgGrayscale, nPixels, pHistogram);
    const float fScale = 1.0f / (static_cast<float>(m_nWidth) * static_cast<float>(m_nHeight));
    for (float& fBin : pHistogram) fBin *= fScale;

    const int nThreshold = GetOtsuThreshold(pHistogram);
    std::uint8_t* pOut = m_pBinarized.get();
    // In blocks through a buffer of its own: the compiler cannot tell that the
    // frame and the image do not overlap, but can compare a whole block of a local
    // buffer at once.
    constexpr std::size_t kBlock = 32;
    std::size_t i = 0;
    for (; i + kBlock <= nPixels; i += kBlock) {
        std::uint8_t nBlock[kBlock];
        for (std::size_t j = 0; j < kBlock; ++j) nBlock[j] = pImgGrayscale[i + j] < nThreshold ? kDark : kLight;
        std::memcpy(pOut + i, nBlock, kBlock);
    }
    for (; i < nPixels; ++i) pOut[i] = pImgGrayscale[i] < nThreshold ? kDark : kLight;
    return nThreshold;
}

bool CBinarizer::BinarizeLocal(const std::uint8_t* pImgGrayscale) {
    ASSERT(m_pBinarized);
    ASSERT(pImgGrayscale);
    if (!m_pBinarized || pImgGrayscale == nullptr) return false;
    ComputeIntensities(pImgGrayscale);
    ComputeNodeThresholds(pImgGrayscale);
    Interpolate(pImgGrayscale);
    return true;
}

void CBinarizer::ComputeIntensities(const std::uint8_t* pImgGrayscale) {
    for (int i = 0; i < kGridNodes * kGridNodes; ++i) m_pIntensities[i] = m_pIntensities2[i] = 0;

    // S[k] and Q[k]: sums of the values and of their squares over columns 0..k-1 of
    // every row seen so far.
    std::vector<std::uint64_t> vSums(static_cast<std::size_t>(m_nWidth) + 1, 0);
    std::vector<std::uint64_t> vSquares(static_cast<std::size_t>(m_nWidth) + 1, 0);
    for (int nBand = 0; nBand < kGridBlocks; ++nBand) {
        for (int k = 0; k < m_nBlockHeight; ++k) {
            int y = nBand * m_nBlockHeight + k;
            if (y >= m_nHeight) break;
            const std::uint8_t* pRow = pImgGrayscale + static_cast<std::size_t>(y) * m_nWidth;
            std::uint64_t s = 0;
            std::uint64_t q = 0;
            for (int x = 0; x < m_nWidth; ++x) {
                s += pRow[x];
                q += static_cast<std::uint64_t>(pRow[x]) * pRow[x];
                vSums[x + 1] += s;
                vSquares[x + 1] += q;
            }
        }
        for (int c = 0; c < kGridBlocks; ++c) {
            m_pIntensities[NodeIndex(nBand + 1, c)] = vSums[static_cast<std::size_t>(c) * m_nBlockWidth];
            m_pIntensities2[NodeIndex(nBand + 1, c)] = vSquares[static_cast<std::size_t>(c) * m_nBlockWidth];
        }
        m_pIntensities[NodeIndex(nBand + 1, kGridBlocks)] = vSums[m_nWidth - 1];
        m_pIntensities2[NodeIndex(nBand + 1, kGridBlocks)] = vSquares[m_nWidth - 1];
    }
}

void CBinarizer::ComputeNodeThresholds(const std::uint8_t* pImgGrayscale) {
    ASSERT(m_pToInterpolate);
    ASSERT(pImgGrayscale);
    if (!m_pToInterpolate || pImgGrayscale == nullptr) return;
    const CCellMinima minima(pImgGrayscale, m_nWidth, m_nHeight, m_nBlockWidth, m_nBlockHeight);
    for (int i = 0; i < kGridNodes; ++i) {
        for (int j = 0; j < kGridNodes; ++j) {
            CBlockStats statsNear = GetBlockStats(minima, m_nWidth, m_nHeight, m_nBlockWidth, m_nBlockHeight,
                                                  m_pIntensities.get(), m_pIntensities2.get(), i, j, 1);
            CBlockStats statsWide = GetBlockStats(minima, m_nWidth, m_nHeight, m_nBlockWidth, m_nBlockHeight,
                                                  m_pIntensities.get(), m_pIntensities2.get(), i, j, 2);
            m_pToInterpolate[NodeIndex(j, i)] = StoreNodeThreshold(ComputeNodeThreshold(statsNear, statsWide));
        }
    }
}

void CBinarizer::Interpolate(const std::uint8_t* pImgGrayscale) {
    const int bw = m_nBlockWidth;
    const int bh = m_nBlockHeight;
    const int nCovered = kGridBlocks * bw;  // columns inside whole blocks
    const std::uint8_t* pNodes = m_pToInterpolate.get();
    std::uint8_t* pOut = m_pBinarized.get();
    // Per band of blocks, the thresholds along its top and bottom edge, so that the
    // pixels are then visited row by row.
    std::vector<int> vTop(static_cast<std::size_t>(nCovered));
    std::vector<int> vBottom(static_cast<std::size_t>(nCovered));
    for (int j = 0; j < kGridBlocks; ++j) {
        for (int i = 0; i < kGridBlocks; ++i) {
            const int nTopLeft = pNodes[NodeIndex(j, i)];
            const int nTopRight = pNodes[NodeIndex(j, i + 1)];
            const int nBottomLeft = pNodes[NodeIndex(j + 1, i)];
            const int nBottomRight = pNodes[NodeIndex(j + 1, i + 1)];
            for (int x = 0; x < bw; ++x) {
                vTop[bw * i + x] = static_cast<std::uint8_t>((nTopLeft * (bw - x) + nTopRight * x) / bw);
                vBottom[bw * i + x] = static_cast<std::uint8_t>((nBottomLeft * (bw - x) + nBottomRight * x) / bw);
            }
        }
        for (int y = 0; y < bh; ++y) {
            const std::size_t nRow = static_cast<std::size_t>(bh * j + y) * m_nWidth;
            for (int x = 0; x < nCovered; ++x) {
                int t = (vTop[x] * (bh - y) + vBottom[x] * y) / bh;
                if (t <= kLowestThreshold) t = kLowestThreshold;
                pOut[nRow + x] = pImgGrayscale[nRow + x] < t ? kDark : kLight;
            }
        }
    }
}

bool CBinarizer::DumpToFile(const char* pszPath) const {
    ASSERT(m_pBinarized);
    if (!m_pBinarized) return false;
    return DumpBinaryImage(pszPath, m_pBinarized.get(), m_nWidth, m_nHeight);
}
