// Localisation: where in the frame a field of parallel bars lies, which way its bars
// run and how far they reach. Works on texture (gradients on an 8 x 8 cell grid),
// not on a binary image.

#include "ean/DecoderEAN.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// Largest shifted correlation of two profiles of kCellSize gradient values, a and b
// read with the given stride: high when b repeats a, shifted by up to 7 samples.
std::int32_t BestShiftedCorrelation(const std::int32_t* pA, const std::int32_t* pB, std::size_t nStride) {
    std::int32_t a[kCellSize];
    std::int32_t b[kCellSize];
    for (int k = 0; k < kCellSize; ++k) {
        a[k] = pA[k * nStride];
        b[k] = pB[k * nStride];
    }
    std::int32_t nBest = kLowestCorrelation;
    for (int s = kCellSize - 1; s >= -(kCellSize - 1); --s) {
        std::int32_t nSum = 0;
        const int nFirst = s > 0 ? s : 0;
        const int nEnd = s < 0 ? kCellSize + s : kCellSize;
        for (int k = nFirst; k < nEnd; ++k) nSum += a[k] * b[k - s];
        nBest = std::max(nBest, nSum);
    }
    return nBest;
}

// A textured cell agrees with the second direction estimate when its own doubled-
// angle direction lies within this angle of it: about the spread of one bar
// field's edges under noise, while a second field or a print at another angle
// lies further off.
constexpr double kCellAngleAgreement = 0.26;  // 15 degrees

// A second direction closer than this to the first gives the same scan lines
// within the vote's own tilt, so reading them again would find nothing new.
constexpr double kMinAngleChange = 0.035;  // 2 degrees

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

}  // namespace

void CDecoderEAN::ComputeGradients(const std::uint8_t* pFrame) {
    const int nW = m_nWidth;
    const int nH = m_nHeight;
    // The border pixels keep the 0 that Allocate gave them: only the inside is
    // written here, every pixel of it on every frame.
    // The two Sobel kernels, written out: horizontal rows (1,0,-1) (2,0,-2) (1,0,-1)
    // give left minus right, vertical rows (1,2,1) (0,0,0) (-1,-2,-1) top minus bottom.
    for (int y = 1; y <= nH - 2; ++y) {
        // The rows do not overlap; saying so lets the compiler vectorise the loop.
        const std::uint8_t* __restrict pUp = pFrame + static_cast<std::size_t>(y - 1) * nW;
        const std::uint8_t* __restrict pMid = pUp + nW;
        const std::uint8_t* __restrict pDown = pMid + nW;
        std::int32_t* __restrict pGX = m_pGradX.get() + static_cast<std::size_t>(y) * nW;
        std::int32_t* __restrict pGY = m_pGradY.get() + static_cast<std::size_t>(y) * nW;
        for (int x = 1; x <= nW - 2; ++x) {
            pGX[x] = (pUp[x - 1] + 2 * pMid[x - 1] + pDown[x - 1]) - (pUp[x + 1] + 2 * pMid[x + 1] + pDown[x + 1]);
            pGY[x] = (pUp[x - 1] + 2 * pUp[x] + pUp[x + 1]) - (pDown[x - 1] + 2 * pDown[x] + pDown[x + 1]);
        }
    }
}

// A field of parallel bars makes the gradient profile along one line repeat,
// shifted, on the parallel line one cell further along the bars. The column score
// compares a cell's left pixel column with that of the next cell to the right; the
// row score its top pixel row with that of the next cell below. The last column
// (row) of cells has no neighbour and scores 0.
void CDecoderEAN::ScoreCells() {
    const int nW = m_nWidth;
    for (int j = 0; j < m_nCellsY; ++j) {
        for (int i = 0; i < m_nCellsX; ++i) {
            const int nCell = j * m_nCellsX + i;
            const std::size_t nCorner = static_cast<std::size_t>(kCellSize * j) * nW + kCellSize * i;
            m_pColumnScore[nCell] = 0;
            m_pRowScore[nCell] = 0;
            if (i <= m_nCellsX - 2)
                m_pColumnScore[nCell] =
                    BestShiftedCorrelation(m_pGradY.get() + nCorner, m_pGradY.get() + nCorner + kCellSize, nW);
            if (j <= m_nCellsY - 2)
                m_pRowScore[nCell] = BestShiftedCorrelation(
                    m_pGradX.get() + nCorner, m_pGradX.get() + nCorner + static_cast<std::size_t>(kCellSize) * nW, 1);
        }
    }
}

std::int32_t CDecoderEAN::Percentile(const std::int32_t* pValues, int nCount) {
    if (nCount <= 0) return 0;
    // The element that a full ascending sort would put at the index.
    std::vector<std::int32_t> vSorted(pValues, pValues + nCount);
    const auto itAt = vSorted.begin() + static_cast<std::ptrdiff_t>(static_cast<long long>(nCount) * kScorePercentile / 100);
    std::nth_element(vSorted.begin(), itAt, vSorted.end());
    return *itAt;
}

void CDecoderEAN::SelectCells() {
    const int nCells = m_nCellsX * m_nCellsY;
    const int nW = m_nWidth;
    auto Corner = [&](int nCell) {
        return static_cast<std::size_t>(kCellSize * (nCell / m_nCellsX)) * nW + kCellSize * (nCell % m_nCellsX);
    };

    // Keep the cells that score high in the measure that dominates the frame.
    const std::int32_t nColumnCut = Percentile(m_pColumnScore.get(), nCells);
    const std::int32_t nRowCut = Percentile(m_pRowScore.get(), nCells);
    const bool bColumns = nRowCut < nColumnCut;
    for (int c = 0; c < nCells; ++c) {
        bool bWeak = bColumns ? m_pColumnScore[c] < nColumnCut : m_pRowScore[c] < nRowCut;
        if (bWeak) m_pColumnScore[c] = m_pRowScore[c] = 0;
    }

    m_vTextureColumnScore.assign(m_pColumnScore.get(), m_pColumnScore.get() + nCells);
    m_vTextureRowScore.assign(m_pRowScore.get(), m_pRowScore.get() + nCells);

    // Gradient angle of every kept cell, folded into 0..pi/2.
    float fSum = 0.0f;
    int nKept = 0;
    for (int c = 0; c < nCells; ++c) {
        m_pCellAngle[c] = 0.0f;
        if (m_pColumnScore[c] <= 0 && m_pRowScore[c] <= 0) continue;
        const std::size_t nCorner = Corner(c);
        m_pCellAngle[c] = static_cast<float>(std::atan2(static_cast<double>(std::abs(m_pGradX[nCorner])),
                                                        static_cast<double>(std::abs(m_pGradY[nCorner]))));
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
        const std::size_t nCorner = Corner(c);
        nSumX += std::abs(m_pGradX[nCorner]);
        nSumY += m_pGradX[nCorner] >= 1 ? m_pGradY[nCorner] : -m_pGradY[nCorner];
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

bool CDecoderEAN::RelocateByDoubledAngles() {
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
                const double gx = m_pGradX[static_cast<std::size_t>(y) * nW + x];
                const double gy = m_pGradY[static_cast<std::size_t>(y) * nW + x];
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
