#include "ean/BarRuns.h"

#include <algorithm>
#include <cstdlib>

namespace ean {
namespace {

// Every line must hold the usual smoothing window, 21 samples.
constexpr int kUsualWindow = 2 * kUsualCut.nSmoothRadius + 1;

// Neighbouring extremes closer in brightness than this are noise, not an edge pair.
constexpr std::int32_t kMinContrast = 32;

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

// Threshold halfway between neighbouring extremes. Outside their span it stays 0,
// so everything there that is not fully black counts as light.
// With nEnvelope > 0 the level is halfway between the darkest and the lightest of
// the extremes up to nEnvelope places either side: a narrow element that blur
// keeps from full contrast is then measured at the level of its wide neighbours,
// not at half its own shallow depth, which made it too wide.
void FillThresholds(const std::vector<EANExtremum>& vExtrema, int n, int nEnvelope,
                    std::vector<std::int32_t>& vThreshold) {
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
}

// Light where the smoothed line lies above its threshold, dark elsewhere; a new run
// wherever that changes. The final run ends one sample before the end of the line.
void CutRuns(const std::vector<std::int32_t>& vSmooth, const std::vector<std::int32_t>& vThreshold,
             std::vector<EANRun>& vRuns) {
    const int n = static_cast<int>(vSmooth.size());
    // Plain pointers: the runs grow while these are read, and the compiler cannot
    // tell that this leaves the buffers where they are.
    const std::int32_t* pSmooth = vSmooth.data();
    const std::int32_t* pThreshold = vThreshold.data();
    auto Colour = [&](int x) -> std::uint8_t { return pSmooth[x] > pThreshold[x] ? kLight : kDark; };
    int nStart = 0;
    std::uint8_t nColour = Colour(0);
    for (int j = 1; j < n; ++j) {
        const std::uint8_t nHere = Colour(j);
        if (nHere == nColour) continue;
        vRuns.push_back({nStart, j - nStart, nColour});
        nStart = j;
        nColour = nHere;
    }
    if (nStart < n - 1) vRuns.push_back({nStart, n - 1 - nStart, nColour});
}

}  // namespace

void TurnOver(std::vector<EANRun>& vRuns) {
    for (EANRun& run : vRuns) run.colour = static_cast<std::uint8_t>(kLight - run.colour);
}

void MergeExtrema(std::vector<EANExtremum>& vExtrema) {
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

bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, const CRunCut& cut, EANLineBuffers& buffers) {
    buffers.vRuns.clear();
    const int n = static_cast<int>(vSamples.size());
    if (n < kUsualWindow || cut.nSmoothRadius < 0 || cut.nSmoothRadius > kUsualCut.nSmoothRadius ||
        cut.nEnvelope < 0)
        return false;
    Smooth(vSamples, cut.nSmoothRadius, buffers.vSmooth);
    FindExtrema(buffers.vSmooth, buffers.vExtrema);
    TrimWeakEnds(buffers.vExtrema);
    MergeExtrema(buffers.vExtrema);
    FillThresholds(buffers.vExtrema, n, cut.nEnvelope, buffers.vThreshold);
    CutRuns(buffers.vSmooth, buffers.vThreshold, buffers.vRuns);
    return true;
}

bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns) {
    EANLineBuffers buffers;
    const bool bCut = ExtractBarRuns(vSamples, kUsualCut, buffers);
    vRuns = std::move(buffers.vRuns);
    return bCut;
}

}  // namespace ean
