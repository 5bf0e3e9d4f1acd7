// Scan lines and bar runs: grey values sampled along a straight line through the
// bar field, about ten samples per pixel, and cut into dark and light runs.

#include "ean/DecoderEAN.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Sampling step along the leading coordinate, in pixels. The oversampling keeps
// thresholds and run lengths at a tenth of a pixel without interpolation.
constexpr float kSampleStep = 0.1f;

// A band is read as the mean of this many lines either side of the line and the
// line itself, one pixel apart: five lines take noise and compression blocks down
// by more than half, and stay well inside bars that a camera shows 20 or more
// pixels tall.
constexpr int kBandHalfWidth = 2;

// Half width of the smoothing window: 21 samples, about two pixels.
constexpr int kSmoothRadius = 10;
constexpr int kSmoothWindow = 2 * kSmoothRadius + 1;

// Neighbouring extremes closer in brightness than this are noise, not an edge pair.
constexpr std::int32_t kMinContrast = 32;

// One coordinate of a line point as a pixel index, or -1 when it lies outside
// 0..nLimit-1. Truncation toward zero lets the line run on for up to one pixel step
// past the coordinate 0.
int PixelIndex(float fCoordinate, int nLimit) {
    if (!(fCoordinate > -1.0f) || !(fCoordinate < static_cast<float>(nLimit))) return -1;
    return static_cast<int>(fCoordinate);
}

// A line followed along its leading coordinate (rows when it is steep in y,
// columns otherwise): the cross coordinate is (lead - leadCentre) * slope +
// crossCentre. The strides turn (lead, cross) into a pixel offset.
struct LineWalk {
    const std::uint8_t* pFrame;
    float fLeadCentre;
    float fCrossCentre;
    float fSlope;
    int nLeadLimit;
    int nCrossLimit;
    std::size_t nLeadStride;
    std::size_t nCrossStride;

    // Appends the pixels from fStart on, stepping by fStep, until the line leaves the
    // frame. Between pixels, each value is read between the four pixel centres
    // around the point instead of from the pixel it falls in; in a band, it is the
    // mean of such values on parallel lines one pixel apart. The line keeps the
    // same points and the same ends in every way of sampling.
    void Half(float fStart, float fStep, ELineSampling eSampling, std::vector<std::uint8_t>& vOut) const {
        // One pixel across the line, in (lead, cross) coordinates.
        const float fNorm = std::sqrt(1.0f + fSlope * fSlope);
        const float fAcrossLead = -fSlope / fNorm;
        const float fAcrossCross = 1.0f / fNorm;
        for (float v = fStart;; v += fStep) {
            const float fCross = (v - fLeadCentre) * fSlope + fCrossCentre;
            const int nCross = PixelIndex(fCross, nCrossLimit);
            const int nLead = PixelIndex(v, nLeadLimit);
            if (nCross < 0 || nLead < 0) return;
            if (eSampling == ELineSampling::Nearest) {
                vOut.push_back(At(nLead, nCross));
            } else if (eSampling == ELineSampling::Between) {
                vOut.push_back(static_cast<std::uint8_t>(Interpolated(v, fCross) + 0.5f));
            } else {
                float fSum = 0.0f;
                for (int d = -kBandHalfWidth; d <= kBandHalfWidth; ++d)
                    fSum += Interpolated(v + static_cast<float>(d) * fAcrossLead, fCross + static_cast<float>(d) * fAcrossCross);
                vOut.push_back(static_cast<std::uint8_t>(fSum / (2 * kBandHalfWidth + 1) + 0.5f));
            }
        }
    }

    std::uint8_t At(int nLead, int nCross) const {
        return pFrame[static_cast<std::size_t>(nLead) * nLeadStride + static_cast<std::size_t>(nCross) * nCrossStride];
    }

    // Bilinear value at (fLead, fCross); pixel k has its centre at k + 0.5, and the
    // neighbours are held inside the frame.
    float Interpolated(float fLead, float fCross) const {
        const float fL = std::clamp(fLead - 0.5f, 0.0f, static_cast<float>(nLeadLimit - 1));
        const float fC = std::clamp(fCross - 0.5f, 0.0f, static_cast<float>(nCrossLimit - 1));
        const int nL0 = static_cast<int>(fL);
        const int nC0 = static_cast<int>(fC);
        const int nL1 = std::min(nL0 + 1, nLeadLimit - 1);
        const int nC1 = std::min(nC0 + 1, nCrossLimit - 1);
        const float fWL = fL - static_cast<float>(nL0);
        const float fWC = fC - static_cast<float>(nC0);
        const float fNear = At(nL0, nC0) + (At(nL0, nC1) - At(nL0, nC0)) * fWC;
        const float fFar = At(nL1, nC0) + (At(nL1, nC1) - At(nL1, nC0)) * fWC;
        return std::clamp(fNear + (fFar - fNear) * fWL, 0.0f, 255.0f);
    }
};

}  // namespace

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples) const {
    SampleLine(pFrame, fOffset, ELineSampling::Nearest, vSamples);
}

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, ELineSampling eSampling,
                             std::vector<std::uint8_t>& vSamples) const {
    vSamples.clear();
    const float fTan = static_cast<float>(std::tan(static_cast<double>(m_fAngle + fOffset)));
    const float cx = static_cast<float>(m_nCenterX);
    const float cy = static_cast<float>(m_nCenterY);
    const std::size_t nW = static_cast<std::size_t>(m_nWidth);
    // Near-vertical lines are followed row by row, the others column by column.
    const LineWalk walk = std::fabs(fTan) < 1.0f
                              ? LineWalk{pFrame, cy, cx, fTan, m_nHeight, m_nWidth, nW, 1}
                              : LineWalk{pFrame, cx, cy, 1.0f / fTan, m_nWidth, m_nHeight, 1, nW};

    // The half behind the centre is read outward, then turned round in place.
    walk.Half(walk.fLeadCentre, -kSampleStep, eSampling, vSamples);
    std::reverse(vSamples.begin(), vSamples.end());
    walk.Half(walk.fLeadCentre + kSampleStep, kSampleStep, eSampling, vSamples);
}

void CDecoderEAN::MergeExtrema(std::vector<EANExtremum>& vExtrema) {
    // Each weak neighbour is folded into the point before it, weighted by how many
    // points that one holds already, so a run of weak extremes becomes one point at
    // the plain mean of their positions and brightnesses.
    if (vExtrema.empty()) return;
    std::size_t nOut = 0;
    EANExtremum current = vExtrema[0];
    long long nWeight = 1;
    for (std::size_t i = 1; i < vExtrema.size(); ++i) {
        const EANExtremum& next = vExtrema[i];
        if (std::abs(current.brightness - next.brightness) < kMinContrast) {
            current.position = static_cast<std::int32_t>((nWeight * current.position + next.position) / (nWeight + 1));
            current.brightness =
                static_cast<std::int32_t>((nWeight * current.brightness + next.brightness) / (nWeight + 1));
            ++nWeight;
        } else {
            vExtrema[nOut++] = current;
            current = next;
            nWeight = 1;
        }
    }
    vExtrema[nOut++] = current;
    vExtrema.resize(nOut);
}

namespace {

// The line smoothed with a box of 2 nRadius + 1 samples; the first and last nRadius
// samples keep their values. The line holds at least one window.
void Smooth(const std::vector<std::uint8_t>& vSamples, int nRadius, std::vector<std::int32_t>& vSmooth) {
    const int n = static_cast<int>(vSamples.size());
    const int nWindow = 2 * nRadius + 1;
    vSmooth.assign(vSamples.begin(), vSamples.end());
    std::int32_t nSum = 0;
    for (int k = 0; k < nWindow; ++k) nSum += vSamples[k];
    for (int c = nRadius; c <= n - nRadius - 1; ++c) {
        vSmooth[c] = nSum / nWindow;
        if (c + nRadius + 1 < n) nSum += vSamples[c + nRadius + 1] - vSamples[c - nRadius];
    }
}

// Turning points of the smoothed line. A flat top or bottom gives two extremes, at
// its first and its last position.
void FindExtrema(const std::vector<std::int32_t>& vSmooth, std::vector<EANExtremum>& vExtrema) {
    const int n = static_cast<int>(vSmooth.size());
    vExtrema.clear();
    auto Slope = [&](int k) { return k == 0 ? 0 : vSmooth[k] - vSmooth[k - 1]; };
    int p = 0;  // position of the last non-zero slope
    for (int k = 0; k < n; ++k) {
        const std::int32_t d = Slope(k);
        if (d == 0) continue;
        if (Slope(p) * d < 0) {
            vExtrema.push_back({p, vSmooth[p]});
            if (k - p > 1) vExtrema.push_back({k - 1, vSmooth[k - 1]});
        }
        p = k;
    }
}

// Drops weak extremes at both ends of the line: the first (last) one while it
// differs from its neighbour by less than the contrast an edge needs.
void TrimWeakEnds(std::vector<EANExtremum>& vExtrema) {
    std::size_t nFirst = 0;
    std::size_t nEnd = vExtrema.size();
    auto Weak = [&](std::size_t a, std::size_t b) {
        return std::abs(vExtrema[a].brightness - vExtrema[b].brightness) < kMinContrast;
    };
    while (nEnd - nFirst >= 2 && Weak(nFirst, nFirst + 1)) ++nFirst;
    while (nEnd - nFirst >= 2 && Weak(nEnd - 2, nEnd - 1)) --nEnd;
    vExtrema.erase(vExtrema.begin() + static_cast<std::ptrdiff_t>(nEnd), vExtrema.end());
    vExtrema.erase(vExtrema.begin(), vExtrema.begin() + static_cast<std::ptrdiff_t>(nFirst));
}

}  // namespace

bool CDecoderEAN::ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns) {
    return ExtractBarRuns(vSamples, kSmoothRadius, 0, vRuns);
}

bool CDecoderEAN::ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns,
                                 EANLineBuffers& buffers) {
    return ExtractBarRuns(vSamples, kSmoothRadius, 0, vRuns, buffers);
}

bool CDecoderEAN::ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, int nSmoothRadius, int nEnvelope,
                                 std::vector<EANRun>& vRuns) {
    EANLineBuffers buffers;
    return ExtractBarRuns(vSamples, nSmoothRadius, nEnvelope, vRuns, buffers);
}

bool CDecoderEAN::ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, int nSmoothRadius, int nEnvelope,
                                 std::vector<EANRun>& vRuns, EANLineBuffers& buffers) {
    vRuns.clear();
    const int n = static_cast<int>(vSamples.size());
    // Every line must hold the window of the usual reading, whatever window this
    // pass smooths with.
    if (n < kSmoothWindow || nSmoothRadius < 0 || nSmoothRadius > kSmoothRadius || nEnvelope < 0) return false;

    std::vector<std::int32_t>& vSmooth = buffers.vSmooth;
    std::vector<EANExtremum>& vExtrema = buffers.vExtrema;
    Smooth(vSamples, nSmoothRadius, vSmooth);
    FindExtrema(vSmooth, vExtrema);
    TrimWeakEnds(vExtrema);
    MergeExtrema(vExtrema);

    // Threshold halfway between neighbouring extremes. Outside their span it stays
    // 0, so everything there that is not fully black counts as light.
    // With nEnvelope > 0 the level is halfway between the darkest and the lightest
    // of the extremes up to nEnvelope places either side: a narrow element that
    // blur keeps from full contrast is then measured at the level of its wide
    // neighbours, not at half its own shallow depth, which made it too wide.
    std::vector<std::int32_t>& vThreshold = buffers.vThreshold;
    vThreshold.assign(static_cast<std::size_t>(n), 0);
    const std::size_t nExtrema = vExtrema.size();
    for (std::size_t e = 0; e + 1 < nExtrema; ++e) {
        std::int32_t nLow = std::min(vExtrema[e].brightness, vExtrema[e + 1].brightness);
        std::int32_t nHigh = std::max(vExtrema[e].brightness, vExtrema[e + 1].brightness);
        const std::size_t nFirst = e >= static_cast<std::size_t>(nEnvelope) ? e - nEnvelope : 0;
        const std::size_t nLast = std::min(e + 1 + static_cast<std::size_t>(nEnvelope), nExtrema - 1);
        for (std::size_t k = nFirst; k <= nLast; ++k) {
            nLow = std::min(nLow, vExtrema[k].brightness);
            nHigh = std::max(nHigh, vExtrema[k].brightness);
        }
        const std::int32_t nLevel = (nLow + nHigh) / 2;
        const int nTo = std::min(vExtrema[e + 1].position, n);
        for (int x = std::max(vExtrema[e].position, 0); x < nTo; ++x) vThreshold[x] = nLevel;
    }

    // Plain pointers: the runs grow while these are read, and the compiler cannot
    // tell that this leaves the buffers where they are.
    const std::int32_t* pSmooth = vSmooth.data();
    const std::int32_t* pThreshold = vThreshold.data();
    auto Colour = [&](int x) -> std::uint8_t { return pSmooth[x] > pThreshold[x] ? 255 : 0; };
    int nStart = 0;
    std::uint8_t nColour = Colour(0);
    for (int j = 1; j < n; ++j) {
        const std::uint8_t nHere = Colour(j);
        if (nHere == nColour) continue;
        vRuns.push_back({nStart, j - nStart, nColour});
        nStart = j;
        nColour = nHere;
    }
    // The final run ends one sample before the end of the line.
    if (nStart < n - 1) vRuns.push_back({nStart, n - 1 - nStart, nColour});
    return true;
}
