// Localisation: where in the frame a field of parallel bars lies, which way its bars
// run and how far they reach. Works on texture (gradients on an 8 x 8 cell grid),
// not on a binary image.

#include "ean/DecoderEAN.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace {

constexpr int kCellSize = 8;

// Lowest possible correlation of two 8-sample gradient profiles: eight products of
// the largest Sobel response (4 x 255) with its negative.
constexpr std::int32_t kLowestCorrelation = -8323200;

// Cells below this percentile of their score are not bar texture.
constexpr int kScorePercentile = 97;

// Cells whose gradient angle strays further than this many standard deviations
// from the mean are not part of the same bar field.
constexpr float kAngleSpread = 0.5f;

// Largest shifted correlation of two profiles of kCellSize gradient values, each
// nStride values apart: high when b repeats a, shifted by up to 7 samples. b is
// laid into zeros on either side, so that every shift sums over all of a. The sums
// of all shifts are built together, a value of a at a time, which vector units do
// in a few steps.
std::int32_t BestShiftedCorrelation(const std::int16_t* pA, const std::int16_t* pB, std::ptrdiff_t nStride) {
    // Shift s = 7 - t for t = 0..14; t = 15 is room for whole vectors and sums 0.
    constexpr int kShifts = 2 * kCellSize;
    std::int16_t nPadded[3 * kCellSize + 1] = {};
    for (int k = 0; k < kCellSize; ++k) nPadded[kCellSize + k] = pB[k * nStride];
    std::int32_t nSums[kShifts] = {};
    for (int k = 0; k < kCellSize; ++k) {
        const std::int32_t a = pA[k * nStride];
        for (int t = 0; t < kShifts; ++t) nSums[t] += a * nPadded[1 + t + k];
    }
    std::int32_t nBest = kLowestCorrelation;
    for (int t = 0; t < kShifts - 1; ++t) nBest = std::max(nBest, nSums[t]);
    return nBest;
}

// Bins of the score bounds by size, an eighth of an octave wide, that order the
// bounds as the bounds themselves are ordered: the exponent of a bound as a double
// and the three bits below its top bit. Bin 0 holds the bounds of 0, bin 1 on those
// from 1 on. (The bits of positive doubles order as their values do.)
constexpr int kBinFractionBits = 3;
constexpr int kDoubleFractionBits = 52;
constexpr std::uint64_t kExponentOfOne = 1023;
constexpr int kBoundBins = (64 << kBinFractionBits) + 1;

std::uint16_t BoundBin(long long nBound) {
    const std::uint64_t nBits = std::bit_cast<std::uint64_t>(static_cast<double>(nBound));
    const std::uint64_t nBin = (nBits >> (kDoubleFractionBits - kBinFractionBits)) - (kExponentOfOne << kBinFractionBits) + 1;
    return static_cast<std::uint16_t>(nBound > 0 ? nBin : 0);
}

// The number of the nCount bins that are nBin or above.
int CountFromBin(const std::uint16_t* __restrict pBins, int nCount, std::uint16_t nBin) {
    int nFrom = 0;
    for (int c = 0; c < nCount; ++c) nFrom += pBins[c] >= nBin;
    return nFrom;
}

// A textured cell agrees with the second direction estimate when its own doubled-
// angle direction lies within this angle of it: about the spread of one bar
// field's edges under noise, while a second field or a print at another angle
// lies further off.
constexpr double kCellAngleAgreement = 0.26;  // 15 degrees

// A second direction closer than this to the first gives the same scan lines
// within the vote's own tilt, so reading them again would find nothing new.
constexpr double kMinAngleChange = 0.035;  // 2 degrees

// The cells that agree with the second direction estimate must hold this share of
// the textured cells' score: a bar field's cells agree all but a few (noise, the
// digits below it), while a second field of texture at its own angle, print or a
// picture leaves the agreeing cells well short of it.
constexpr float kLeastAgreeingShare = 0.8f;

constexpr double kPi = 3.14159265358979323846;

// Sums over a cell's pixels of the doubled-angle components of the gradient,
// weighted by its squared magnitude: with the scan direction along (Gx, Gy),
// cos 2a ~ Gy^2 - Gx^2 and sin 2a ~ 2 Gx Gy.
struct DoubledAngle {
    double fCos = 0.0;
    double fSin = 0.0;

    double Angle() const { return 0.5 * std::atan2(fSin, fCos); }
};

// Difference of two line directions, which repeat every pi, in 0..pi/2.
double LineAngleDifference(double fA, double fB) {
    double fDiff = std::fmod(std::fabs(fA - fB), kPi);
    return fDiff > kPi / 2 ? kPi - fDiff : fDiff;
}

// Truncates toward zero, held inside the range that the callers' 64-bit products
// can take without overflow.
long long TruncClamped(double fValue) {
    constexpr double kLimit = 1.0e9;
    if (!(fValue > -kLimit)) return static_cast<long long>(-kLimit);
    if (fValue > kLimit) return static_cast<long long>(kLimit);
    return static_cast<long long>(fValue);
}

// The squared lengths of nCount profiles of kCellSize responses that follow one
// another from pProfiles on. Eight squares of at most 1020 each fit in 32 bits.
void SquaredLengths(const std::int16_t* __restrict pProfiles, int nCount, std::int32_t* __restrict pLengths) {
    for (int n = 0; n < nCount; ++n) {
        const std::int16_t* pProfile = pProfiles + kCellSize * n;
        std::int32_t nSum = 0;
        for (int k = 0; k < kCellSize; ++k) nSum += static_cast<std::int32_t>(pProfile[k]) * pProfile[k];
        pLengths[n] = nSum;
    }
}

// The same for nCount profiles side by side, each running down kCellSize rows of
// nCount responses from pRows on.
void SquaredLengthsDown(const std::int16_t* __restrict pRows, int nCount, std::int32_t* __restrict pLengths) {
    std::fill_n(pLengths, nCount, 0);
    for (int k = 0; k < kCellSize; ++k) {
        const std::int16_t* pRow = pRows + static_cast<std::size_t>(k) * nCount;
        for (int n = 0; n < nCount; ++n) pLengths[n] += static_cast<std::int32_t>(pRow[n]) * pRow[n];
    }
}

// The horizontal sums 1, 2, 1 of one row at the pixel columns 8i, i = 1 .. nColumns - 1.
void CellColumnSums(const std::uint8_t* __restrict pRow, int nColumns, std::int16_t* __restrict pSums) {
    for (int i = 1; i < nColumns; ++i) {
        const int x = kCellSize * i;
        pSums[i] = static_cast<std::int16_t>(pRow[x - 1] + 2 * pRow[x] + pRow[x + 1]);
    }
}

// The vertical response at those columns: the sums of the row above minus those of
// the row below.
void CellColumnResponses(const std::int16_t* __restrict pAbove, const std::int16_t* __restrict pBelow, int nColumns,
                         std::int16_t* __restrict pOut) {
    for (int i = 1; i < nColumns; ++i) pOut[i] = static_cast<std::int16_t>(pAbove[i] - pBelow[i]);
}

// Both Sobel responses at one pixel, 0 on the border of the frame.
struct CSobel {
    std::int32_t nX;  // left minus right
    std::int32_t nY;  // top minus bottom
};
CSobel SobelAt(const std::uint8_t* pFrame, int nW, int nH, int x, int y) {
    if (x < 1 || y < 1 || x > nW - 2 || y > nH - 2) return {0, 0};
    const std::uint8_t* pUp = pFrame + static_cast<std::size_t>(y - 1) * nW;
    const std::uint8_t* pMid = pUp + nW;
    const std::uint8_t* pDown = pMid + nW;
    return {(pUp[x - 1] + 2 * pMid[x - 1] + pDown[x - 1]) - (pUp[x + 1] + 2 * pMid[x + 1] + pDown[x + 1]),
            (pUp[x - 1] + 2 * pUp[x] + pUp[x + 1]) - (pDown[x - 1] + 2 * pDown[x] + pDown[x + 1])};
}

// Pixels per step of the row loop below: a whole number of vectors, so that the
// compiler turns the fixed inner loop into vector code.
constexpr int kSobelChunk = 16;

// The horizontal Sobel response (left minus right) along one row, from the rows
// above, at and below it, for x = 1 .. nW - 2.
void HorizontalSobelRow(const std::uint8_t* __restrict pUp, const std::uint8_t* __restrict pMid,
                        const std::uint8_t* __restrict pDown, int nW, std::int16_t* __restrict pOut) {
    auto Column = [&](int x) { return static_cast<std::int16_t>(pUp[x] + 2 * pMid[x] + pDown[x]); };
    int x = 1;
    for (; x + kSobelChunk <= nW - 1; x += kSobelChunk)
        for (int k = 0; k < kSobelChunk; ++k)
            pOut[x + k] = static_cast<std::int16_t>(Column(x + k - 1) - Column(x + k + 1));
    for (; x <= nW - 2; ++x) pOut[x] = static_cast<std::int16_t>(Column(x - 1) - Column(x + 1));
}

}  // namespace

void CDecoderEAN::ComputeGradients(const std::uint8_t* pFrame) {
    const int nW = m_nWidth;
    const int nH = m_nHeight;
    // The cells read the horizontal response along their top pixel rows only and
    // the vertical one down their left pixel columns only (their corner pixels lie
    // on both), so only those are computed: an eighth of each. The border pixels
    // keep the 0 that Allocate gave them.
    for (int j = 1; j < m_nCellsY && kCellSize * j <= nH - 2; ++j) {
        const std::uint8_t* pUp = pFrame + static_cast<std::size_t>(kCellSize * j - 1) * nW;
        HorizontalSobelRow(pUp, pUp + nW, pUp + 2 * static_cast<std::size_t>(nW), nW,
                           m_pGradX.get() + static_cast<std::size_t>(j) * nW);
    }
    // Down the columns: the horizontal sums 1, 2, 1 of each row at the columns, and
    // the response as the sum of the row above minus that of the row below.
    const int nColumns = std::min(m_nCellsX, (nW - 2) / kCellSize + 1);
    std::vector<std::int16_t>& vSums = m_vColumnSums;
    vSums.resize(static_cast<std::size_t>(nColumns) * 3);
    auto SumsOf = [&](int y, std::int16_t* pSums) {
        CellColumnSums(pFrame + static_cast<std::size_t>(y) * nW, nColumns, pSums);
    };
    // Three rows of sums in turn: above, at and below the row.
    std::int16_t* pSums[3] = {vSums.data(), vSums.data() + nColumns, vSums.data() + 2 * nColumns};
    if (nH >= 3) {
        SumsOf(0, pSums[0]);
        SumsOf(1, pSums[1]);
    }
    for (int y = 1; y <= nH - 2; ++y) {
        std::int16_t* pBelow = pSums[(y + 1) % 3];
        SumsOf(y + 1, pBelow);
        CellColumnResponses(pSums[(y - 1) % 3], pBelow, nColumns,
                            m_pGradY.get() + static_cast<std::size_t>(y) * m_nCellsX);
    }
}

// A field of parallel bars makes the gradient profile along one line repeat,
// shifted, on the parallel line one cell further along the bars. The column score
// compares a cell's left pixel column with that of the next cell to the right; the
// row score its top pixel row with that of the next cell below. The last column
// (row) of cells has no neighbour and scores 0.
//
// Only the scores that can reach the percentile cut matter: every other cell is cut
// to 0 whatever it scored. So the score itself waits until the cut asks for it
// (ExactScore); here each cell gets a bound, the product of the squared lengths of
// its two profiles, which no shifted correlation of them exceeds squared.
void CDecoderEAN::ScoreCells() {
    const int nCells = m_nCellsX * m_nCellsY;
    for (int m = 0; m < 2; ++m) {
        m_vScoreBound[m].resize(static_cast<std::size_t>(nCells));
        m_vScored[m].resize(static_cast<std::size_t>(nCells));
        m_vProfileNorms[m].resize(static_cast<std::size_t>(nCells));
    }
    // Squared lengths of the profiles: column profiles down the left pixel column of
    // every cell, row profiles along its top pixel row.
    const int nCellsX = m_nCellsX;
    const int nCellsY = m_nCellsY;
    std::int32_t* pColumnNorms = m_vProfileNorms[0].data();
    std::int32_t* pRowNorms = m_vProfileNorms[1].data();
    for (int j = 0; j < nCellsY; ++j) {
        SquaredLengthsDown(m_pGradY.get() + static_cast<std::size_t>(kCellSize * j) * nCellsX, nCellsX,
                           pColumnNorms + j * nCellsX);
        SquaredLengths(m_pGradX.get() + static_cast<std::size_t>(j) * m_nWidth, nCellsX, pRowNorms + j * nCellsX);
    }

    long long* pColumnBounds = m_vScoreBound[0].data();
    long long* pRowBounds = m_vScoreBound[1].data();
    std::uint8_t* pColumnScored = m_vScored[0].data();
    std::uint8_t* pRowScored = m_vScored[1].data();
    std::fill_n(m_pColumnScore.get(), nCells, 0);
    std::fill_n(m_pRowScore.get(), nCells, 0);
    for (int j = 0; j < nCellsY; ++j) {
        for (int i = 0; i < nCellsX; ++i) {
            const int nCell = j * nCellsX + i;
            // A bound of 0 means a profile of zeros, whose every correlation is 0;
            // the last column (row) of cells scores 0 as well.
            const long long nColumnBound =
                i <= nCellsX - 2 ? static_cast<long long>(pColumnNorms[nCell]) * pColumnNorms[nCell + 1] : 0;
            const long long nRowBound =
                j <= nCellsY - 2 ? static_cast<long long>(pRowNorms[nCell]) * pRowNorms[nCell + nCellsX] : 0;
            pColumnBounds[nCell] = nColumnBound;
            pRowBounds[nCell] = nRowBound;
            pColumnScored[nCell] = nColumnBound == 0;
            pRowScored[nCell] = nRowBound == 0;
        }
    }
}

std::int32_t CDecoderEAN::ExactScore(int nMeasure, int nCell) {
    std::int32_t* pScores = nMeasure == 0 ? m_pColumnScore.get() : m_pRowScore.get();
    if (m_vScored[nMeasure][nCell]) return pScores[nCell];
    // The next cell to the right for the column score, below for the row score.
    pScores[nCell] = nMeasure == 0 ? BestShiftedCorrelation(ColumnProfile(nCell), ColumnProfile(nCell + 1), m_nCellsX)
                                   : BestShiftedCorrelation(RowProfile(nCell), RowProfile(nCell + m_nCellsX), 1);
    m_vScored[nMeasure][nCell] = 1;
    return pScores[nCell];
}

// The score that an ascending sort of all cells' scores of the measure would put at
// the percentile index: the k-th largest, k = N - index. A batch of at least k
// cells with the largest bounds is scored first; any other cell can change the
// k-th largest only when its bound reaches it, so only those are scored as well.
// The batch only decides how much is scored, never the result.
std::int32_t CDecoderEAN::ScorePercentile(int nMeasure) {
    const int nCells = m_nCellsX * m_nCellsY;
    if (nCells <= 0) return 0;
    const int nLargest = nCells - static_cast<int>(static_cast<long long>(nCells) * kScorePercentile / 100);
    const long long* pBounds = m_vScoreBound[nMeasure].data();
    // The batch: the cells of the largest bins of bounds that together hold k cells.
    m_vBoundBins.resize(static_cast<std::size_t>(nCells));
    std::uint16_t* pBins = m_vBoundBins.data();
    for (int c = 0; c < nCells; ++c) pBins[c] = BoundBin(pBounds[c]);
    // The largest bin from which on the bins hold k cells; every cell lies in bin 0
    // or above, none in kBoundBins.
    int nFirstBin = 0;
    int nPastBin = kBoundBins;
    while (nPastBin - nFirstBin > 1) {
        const int nMiddle = (nFirstBin + nPastBin) / 2;
        if (CountFromBin(pBins, nCells, static_cast<std::uint16_t>(nMiddle)) >= nLargest)
            nFirstBin = nMiddle;
        else
            nPastBin = nMiddle;
    }
    // The k largest scores seen, smallest first.
    std::vector<std::int32_t>& vTop = m_vTopScores;
    vTop.clear();
    auto Offer = [&](std::int32_t nScore) {
        if (static_cast<int>(vTop.size()) < nLargest) {
            vTop.push_back(nScore);
            std::push_heap(vTop.begin(), vTop.end(), std::greater<>());
        } else if (nScore > vTop.front()) {
            std::pop_heap(vTop.begin(), vTop.end(), std::greater<>());
            vTop.back() = nScore;
            std::push_heap(vTop.begin(), vTop.end(), std::greater<>());
        }
    };
    for (int c = 0; c < nCells; ++c)
        if (pBins[c] >= nFirstBin) Offer(ExactScore(nMeasure, c));
    for (int c = 0; c < nCells; ++c) {
        if (pBins[c] >= nFirstBin) continue;
        const long long nCut = vTop.front();
        if (nCut > 0 && pBounds[c] < nCut * nCut) continue;
        Offer(ExactScore(nMeasure, c));
    }
    return vTop.front();
}

void CDecoderEAN::SelectCells() {
    const int nCells = m_nCellsX * m_nCellsY;

    // Keep the cells that score high in the measure that dominates the frame. A
    // cell not yet scored lies below the cut by its bound; the cells kept get both
    // their scores.
    const std::int32_t nColumnCut = ScorePercentile(0);
    const std::int32_t nRowCut = ScorePercentile(1);
    const bool bColumns = nRowCut < nColumnCut;
    const int nDominant = bColumns ? 0 : 1;
    const std::int32_t nCut = bColumns ? nColumnCut : nRowCut;
    for (int c = 0; c < nCells; ++c) {
        if (m_vScored[nDominant][c] && ExactScore(nDominant, c) >= nCut) {
            ExactScore(1 - nDominant, c);
            continue;
        }
        m_pColumnScore[c] = m_pRowScore[c] = 0;
    }

    m_vTextureColumnScore.assign(m_pColumnScore.get(), m_pColumnScore.get() + nCells);
    m_vTextureRowScore.assign(m_pRowScore.get(), m_pRowScore.get() + nCells);

    // Gradient angle of every kept cell, folded into 0..pi/2.
    float fSum = 0.0f;
    int nKept = 0;
    for (int c = 0; c < nCells; ++c) {
        m_pCellAngle[c] = 0.0f;
        if (m_pColumnScore[c] <= 0 && m_pRowScore[c] <= 0) continue;
        m_pCellAngle[c] = static_cast<float>(std::atan2(static_cast<double>(std::abs(RowProfile(c)[0])),
                                                        static_cast<double>(std::abs(ColumnProfile(c)[0]))));
        fSum += m_pCellAngle[c];
        ++nKept;
    }

    // Drop the cells whose angle strays from the mean. With no kept cell there is
    // nothing to drop (every score is 0 already).
    if (nKept > 0) {
        const float fMean = (1.0f / static_cast<float>(nKept)) * fSum;
        float fSquares = 0.0f;
        for (int c = 0; c < nCells; ++c) {
            if (m_pColumnScore[c] <= 0 && m_pRowScore[c] <= 0) continue;
            fSquares += (m_pCellAngle[c] - fMean) * (m_pCellAngle[c] - fMean);
        }
        const float fStd = std::sqrt((1.0f / static_cast<float>(nKept)) * fSquares);
        for (int c = 0; c < nCells; ++c)
            if (std::fabs(m_pCellAngle[c] - fMean) > kAngleSpread * fStd) m_pColumnScore[c] = m_pRowScore[c] = 0;
    }

    // Direction across the bars from the summed gradients of the cells left. The
    // vertical component is signed by the horizontal one, so opposite edges of a bar
    // add up instead of cancelling.
    long long nSumX = 0;
    long long nSumY = 0;
    for (int c = 0; c < nCells; ++c) {
        if (m_pColumnScore[c] <= 0 && m_pRowScore[c] <= 0) continue;
        // Both responses at the cell's corner pixel.
        const std::int32_t nGX = RowProfile(c)[0];
        const std::int32_t nGY = ColumnProfile(c)[0];
        nSumX += std::abs(nGX);
        nSumY += nGX >= 1 ? nGY : -nGY;
    }
    m_fAngle = static_cast<float>(std::atan2(static_cast<double>(nSumX), static_cast<double>(nSumY)));
}

void CDecoderEAN::LocateRegion() {
    struct Point {
        long long x;
        long long y;
    };
    std::vector<Point> vPoints;
    const int nCells = m_nCellsX * m_nCellsY;
    for (int c = 0; c < nCells; ++c)
        if (m_pColumnScore[c] != 0 && m_pRowScore[c] != 0)
            vPoints.push_back({kCellSize * (c % m_nCellsX), kCellSize * (c / m_nCellsX)});

    m_nPrevCenterX = m_nCenterX;
    m_nPrevCenterY = m_nCenterY;
    m_nCenterX = m_nCenterY = 0;
    if (vPoints.empty()) return;

    const long long nCount = static_cast<long long>(vPoints.size());
    long long nSumX = 0;
    long long nSumY = 0;
    for (const Point& pt : vPoints) {
        nSumX += pt.x;
        nSumY += pt.y;
    }
    const long long cx = nSumX / nCount;
    const long long cy = nSumY / nCount;
    m_nCenterX = static_cast<std::int32_t>(cx);
    m_nCenterY = static_cast<std::int32_t>(cy);

    // Outliers: points further from the centre than the mean squared distance. The
    // point nearest the centre is never further than the mean, so one stays.
    auto SquaredDistance = [&](const Point& pt) { return (pt.x - cx) * (pt.x - cx) + (pt.y - cy) * (pt.y - cy); };
    long long nSumSquares = 0;
    for (const Point& pt : vPoints) nSumSquares += SquaredDistance(pt);
    const long long nMeanSquare = nSumSquares / nCount;
    std::erase_if(vPoints, [&](const Point& pt) { return SquaredDistance(pt) > nMeanSquare; });

    // Signed distance of each point from the centre line x - cx = (y - cy) tan(angle),
    // measured through the line's point on the same pixel row.
    const float fTan = static_cast<float>(std::tan(m_fAngle));
    long long nPos = 0;
    long long nNeg = 0;
    for (const Point& pt : vPoints) {
        const long long dy = pt.y - cy;
        const long long qx = cx + TruncClamped(static_cast<float>(dy) * fTan);
        if (qx == cx && pt.y == cy) continue;
        const long long nLength = static_cast<long long>(
            std::sqrt(static_cast<double>((qx - cx) * (qx - cx)) + static_cast<double>(dy * dy)));
        if (nLength == 0) continue;
        long long v = ((qx - pt.x) * (cy - pt.y)) / nLength;
        if (qx < cx) v = -v;
        nPos = std::max(nPos, v);
        nNeg = std::min(nNeg, v);
    }
    constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
    m_nExtentPos = static_cast<std::int32_t>(std::min(nPos, kMax));
    m_nExtentNeg = static_cast<std::int32_t>(std::max(nNeg, -kMax));
}

bool CDecoderEAN::RelocateByDoubledAngles(const std::uint8_t* pFrame) {
    m_fSecondDirectionShare = 0.0f;
    const int nCells = m_nCellsX * m_nCellsY;
    if (nCells <= 0 || static_cast<int>(m_vTextureColumnScore.size()) != nCells) return false;
    const int nW = m_nWidth;
    std::vector<DoubledAngle> vCells(nCells);
    DoubledAngle total;
    for (int c = 0; c < nCells; ++c) {
        if (m_vTextureColumnScore[c] <= 0 && m_vTextureRowScore[c] <= 0) continue;
        const int x0 = kCellSize * (c % m_nCellsX);
        const int y0 = kCellSize * (c / m_nCellsX);
        for (int y = y0; y < y0 + kCellSize; ++y) {
            for (int x = x0; x < x0 + kCellSize; ++x) {
                const CSobel g = SobelAt(pFrame, nW, m_nHeight, x, y);
                const double gx = g.nX;
                const double gy = g.nY;
                vCells[c].fCos += gy * gy - gx * gx;
                vCells[c].fSin += 2.0 * gx * gy;
            }
        }
        total.fCos += vCells[c].fCos;
        total.fSin += vCells[c].fSin;
    }
    if (total.fCos == 0.0 && total.fSin == 0.0) return false;

    // The cells that agree with the mean direction, and the direction again from
    // them alone.
    const double fFirst = total.Angle();
    DoubledAngle agreed;
    std::vector<bool> vKeep(nCells, false);
    for (int c = 0; c < nCells; ++c) {
        if (vCells[c].fCos == 0.0 && vCells[c].fSin == 0.0) continue;
        if (LineAngleDifference(vCells[c].Angle(), fFirst) > kCellAngleAgreement) continue;
        vKeep[c] = true;
        agreed.fCos += vCells[c].fCos;
        agreed.fSin += vCells[c].fSin;
    }
    if (agreed.fCos == 0.0 && agreed.fSin == 0.0) return false;
    double fAngle = agreed.Angle();
    if (fAngle < 0.0) fAngle += kPi;  // the same line; the first estimate lies in 0..pi too
    if (LineAngleDifference(fAngle, m_fAngle) < kMinAngleChange) return false;

    // How much of the texture the agreeing cells hold, each cell weighed by its
    // higher score.
    long long nTextured = 0;
    long long nAgreeing = 0;
    for (int c = 0; c < nCells; ++c) {
        const long long nScore = std::max(m_vTextureColumnScore[c], m_vTextureRowScore[c]);
        if (nScore <= 0) continue;
        nTextured += nScore;
        if (vKeep[c]) nAgreeing += nScore;
    }
    m_fSecondDirectionShare =
        nTextured > 0 ? static_cast<float>(static_cast<double>(nAgreeing) / static_cast<double>(nTextured)) : 0.0f;

    if (m_fSecondDirectionShare < kLeastAgreeingShare) return false;

    for (int c = 0; c < nCells; ++c) {
        m_pColumnScore[c] = vKeep[c] ? m_vTextureColumnScore[c] : 0;
        m_pRowScore[c] = vKeep[c] ? m_vTextureRowScore[c] : 0;
    }
    m_fAngle = static_cast<float>(fAngle);
    // The region of the agreeing cells replaces the first one; the centre of the
    // previous frame stays what the repeat gate compared with.
    const std::int32_t nPrevX = m_nPrevCenterX;
    const std::int32_t nPrevY = m_nPrevCenterY;
    LocateRegion();
    m_nPrevCenterX = nPrevX;
    m_nPrevCenterY = nPrevY;
    return true;
}
