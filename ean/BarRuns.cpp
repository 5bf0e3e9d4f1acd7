#include "ean/BarRuns.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace ean {
namespace {

// Every line must hold the usual smoothing window, 21 samples.
constexpr int kUsualWindow = 2 * kUsualCut.nSmoothRadius + 1;

// Neighbouring extremes closer in brightness than this are noise, not an edge pair.
constexpr std::int32_t kMinContrast = 32;

// The line smoothed with a box of 2 nRadius + 1 samples; the first and last nRadius
// samples keep their values. The line holds at least one window. The box sums are
// put together from sums of 1, 2, 4, 8 and 16 samples, each a pass of vector code
// over the line (16 bits hold a sum of 21 grey levels), and divided by a
// constant, which the compiler turns into a multiplication.
template <int kRadius>
void SmoothWithin(const std::uint8_t* __restrict pSamples, int n, std::int32_t* __restrict pSmooth,
                  std::uint16_t* __restrict pPartial, std::uint16_t* __restrict pBox) {
    constexpr int kWindow = 2 * kRadius + 1;
    if constexpr (kWindow == 1) {
        for (int c = 0; c < n; ++c) pSmooth[c] = pSamples[c];
        return;
    }
    for (int k = 0; k < kRadius; ++k) {
        pSmooth[k] = pSamples[k];
        pSmooth[n - 1 - k] = pSamples[n - 1 - k];
    }
    // Box c holds samples c .. c + kWindow - 1, for c = 0 .. n - kWindow.
    const int nBoxes = n - kWindow + 1;
    // pPartial[c]: the sum of nPart samples from c on; the box sums the parts of the
    // window's binary digits, one after the other from nOffset on.
    for (int c = 0; c < n; ++c) pPartial[c] = pSamples[c];
    for (int c = 0; c < nBoxes; ++c) pBox[c] = 0;
    int nOffset = 0;
    for (int nPart = 1; nPart <= kWindow; nPart *= 2) {
        if ((kWindow & nPart) != 0) {
            for (int c = 0; c < nBoxes; ++c) pBox[c] = static_cast<std::uint16_t>(pBox[c] + pPartial[c + nOffset]);
            nOffset += nPart;
        }
        if (2 * nPart > kWindow) break;
        for (int c = 0; c + 2 * nPart <= n; ++c)
            pPartial[c] = static_cast<std::uint16_t>(pPartial[c] + pPartial[c + nPart]);
    }
    for (int c = 0; c < nBoxes; ++c) pSmooth[c + kRadius] = pBox[c] / kWindow;
}

void Smooth(const std::vector<std::uint8_t>& vSamples, int nRadius, EANLineBuffers& buffers) {
    const int n = static_cast<int>(vSamples.size());
    std::vector<std::int32_t>& vSmooth = buffers.vSmooth;
    vSmooth.resize(static_cast<std::size_t>(n));
    if (buffers.vBoxParts.size() < static_cast<std::size_t>(n)) {
        buffers.vBoxParts.resize(static_cast<std::size_t>(n));
        buffers.vBoxSums.resize(static_cast<std::size_t>(n));
    }
    std::uint16_t* pParts = buffers.vBoxParts.data();
    std::uint16_t* pBoxes = buffers.vBoxSums.data();
    switch (nRadius) {
        case 0: SmoothWithin<0>(vSamples.data(), n, vSmooth.data(), pParts, pBoxes); return;
        case 4: SmoothWithin<4>(vSamples.data(), n, vSmooth.data(), pParts, pBoxes); return;
        case 7: SmoothWithin<7>(vSamples.data(), n, vSmooth.data(), pParts, pBoxes); return;
        case 10: SmoothWithin<10>(vSamples.data(), n, vSmooth.data(), pParts, pBoxes); return;
        default: break;
    }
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
// its first and its last position. Only the signs of the steps matter, so they are
// taken first for the whole line (vector code); then eight of them at a time are
// passed over where none turns against the slope so far, which is most of a line:
// its steps are zero as often as not, in no pattern that a branch could follow.
void FindExtrema(const std::vector<std::int32_t>& vSmooth, std::vector<std::int8_t>& vSlopes,
                 std::vector<EANExtremum>& vExtrema) {
    const int n = static_cast<int>(vSmooth.size());
    const std::int32_t* pSmooth = vSmooth.data();
    vExtrema.clear();
    if (vSlopes.size() < static_cast<std::size_t>(n)) vSlopes.resize(static_cast<std::size_t>(n));
    std::int8_t* pSlopes = vSlopes.data();
    for (int k = 1; k < n; ++k) {
        const std::int32_t d = pSmooth[k] - pSmooth[k - 1];
        pSlopes[k] = static_cast<std::int8_t>((d > 0) - (d < 0));
    }
    int p = 0;           // position of the last non-zero slope
    int nSlope = 0;      // its sign (none before the first sample)
    auto Step = [&](int k) {
        const int nSign = pSlopes[k];
        if (nSign == 0) return;
        if (nSlope * nSign < 0) {
            vExtrema.push_back({p, pSmooth[p]});
            if (k - p > 1) vExtrema.push_back({k - 1, pSmooth[k - 1]});
        }
        p = k;
        nSlope = nSign;
    };
    constexpr int kWord = 8;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    int k = 1;
    for (; k < n && nSlope == 0; ++k) Step(k);
    for (; k + kWord <= n; k += kWord) {
        std::uint64_t nSigns;
        std::memcpy(&nSigns, pSlopes + k, sizeof nSigns);
        if (nSigns == 0) continue;
        // A byte of the sign against the slope so far (-1 is 0xFF, 1 is 0x01).
        const std::uint64_t nAgainst = nSigns ^ (kOnes * (nSlope > 0 ? 0xFFu : 0x01u));
        if (((nAgainst - kOnes) & ~nAgainst & kHighs) == 0) {
            // No turn: the last non-zero step of the eight is the last of the slope.
            p = k + (std::bit_width(nSigns) - 1) / 8;
            continue;
        }
        for (int j = k; j < k + kWord; ++j) Step(j);
    }
    for (; k < n; ++k) Step(k);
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

// The threshold between two neighbouring extremes e and e + 1: halfway between
// them. With nEnvelope > 0 it is halfway between the darkest and the lightest of
// the extremes up to nEnvelope places either side: a narrow element that blur
// keeps from full contrast is then measured at the level of its wide neighbours,
// not at half its own shallow depth, which made it too wide.
std::int32_t ThresholdBetween(const std::vector<EANExtremum>& vExtrema, std::size_t e, int nEnvelope) {
    std::int32_t nLow = std::min(vExtrema[e].brightness, vExtrema[e + 1].brightness);
    std::int32_t nHigh = std::max(vExtrema[e].brightness, vExtrema[e + 1].brightness);
    const std::size_t nFirst = e >= static_cast<std::size_t>(nEnvelope) ? e - nEnvelope : 0;
    const std::size_t nLast = std::min(e + 1 + static_cast<std::size_t>(nEnvelope), vExtrema.size() - 1);
    for (std::size_t k = nFirst; k <= nLast; ++k) {
        nLow = std::min(nLow, vExtrema[k].brightness);
        nHigh = std::max(nHigh, vExtrema[k].brightness);
    }
    return (nLow + nHigh) / 2;
}

// Light where the smoothed line lies above its threshold, dark elsewhere; a new run
// wherever that changes. Between neighbouring extremes the threshold is the one of
// ThresholdBetween (the extremes lie in order along the line); before the first and
// from the last one on it is 0, so everything there that is not fully black counts
// as light. The final run ends one sample before the end of the line.
void CutRuns(const std::vector<std::int32_t>& vSmooth, const std::vector<EANExtremum>& vExtrema, int nEnvelope,
             std::vector<EANRun>& vRuns) {
    const int n = static_cast<int>(vSmooth.size());
    const std::int32_t* pSmooth = vSmooth.data();
    int nStart = 0;
    std::uint8_t nColour = kLight;
    // The samples from nFrom to nTo against one threshold; the first sample of the
    // line only sets the colour of the first run. Samples of the run's colour are
    // passed over four at a time where the darkest (lightest) of them keeps it.
    auto Cut = [&](int nFrom, int nTo, std::int32_t nLevel) {
        if (nFrom == 0 && nTo > 0) nColour = pSmooth[0] > nLevel ? kLight : kDark;
        int j = std::max(nFrom, 1);
        while (j < nTo) {
            if (nColour == kLight) {
                for (; j + 4 <= nTo; j += 4)
                    if (std::min(std::min(pSmooth[j], pSmooth[j + 1]), std::min(pSmooth[j + 2], pSmooth[j + 3])) <= nLevel)
                        break;
                while (j < nTo && pSmooth[j] > nLevel) ++j;
            } else {
                for (; j + 4 <= nTo; j += 4)
                    if (std::max(std::max(pSmooth[j], pSmooth[j + 1]), std::max(pSmooth[j + 2], pSmooth[j + 3])) > nLevel)
                        break;
                while (j < nTo && pSmooth[j] <= nLevel) ++j;
            }
            if (j >= nTo) break;
            vRuns.push_back({nStart, j - nStart, nColour});
            nStart = j;
            nColour = nColour == kLight ? kDark : kLight;
            ++j;
        }
    };
    const std::size_t nExtrema = vExtrema.size();
    if (nExtrema < 2) {
        Cut(0, n, 0);
    } else {
        Cut(0, std::min(vExtrema[0].position, n), 0);
        for (std::size_t e = 0; e + 1 < nExtrema; ++e)
            Cut(std::max(vExtrema[e].position, 0), std::min(vExtrema[e + 1].position, n),
                ThresholdBetween(vExtrema, e, nEnvelope));
        Cut(std::max(vExtrema[nExtrema - 1].position, 0), n, 0);
    }
    if (nStart < n - 1) vRuns.push_back({nStart, n - 1 - nStart, nColour});
}

// Runs of a line read pixel by pixel: lengths in tenths of a pixel step.
constexpr float kEdgeUnitsPerPixel = 10.0f;

// The contrast an edge needs on a line read pixel by pixel: this share of the
// range between the line's darkest and lightest tenth, but never less than
// kMinEdgeContrast grey levels. Blur takes single modules down to a fifth of the
// contrast of wide ones, while noise and print texture stay well below that. The
// pixels are not smoothed: single modules of 1.5 pixels would lose their contrast.
constexpr int kEdgeContrastShare = 8;  // one eighth
constexpr int kMinEdgeContrast = 10;

// The share of the line's pixels left out at either end of its range: glare and
// deep shadow are not the code's contrast. The range is taken in bins of eight
// grey levels, finer than the contrast needs.
constexpr int kRangeTailPercent = 10;
constexpr int kRangeBinShift = 3;

// Shortest line worth an edge search, in pixels.
constexpr int kMinProfile = 8;

// A line of pixels, one after the other.
struct CPixelLine {
    const std::uint8_t* pFirst;
    int nCount;

    int operator[](int k) const { return pFirst[k]; }
};

// The contrast an edge needs on a faint line: a third of the usual share, and a
// floor of kMinFaintContrast grey levels, just above the noise of a still camera.
constexpr int kFaintContrastShare = 3 * kEdgeContrastShare;
constexpr int kMinFaintContrast = 4;

// The range between the line's darkest and lightest tenth, in grey levels.
int LineRange(const CPixelLine& line) {
    constexpr int kBins = 256 >> kRangeBinShift;
    // Four counts taken in turn and added, so that nearby pixels of one grey do
    // not wait on each other's count.
    constexpr int kCounts = 4;
    std::int32_t nTurns[kCounts][kBins] = {};
    const std::uint8_t* p = line.pFirst;
    int k = 0;
    for (; k + kCounts <= line.nCount; k += kCounts)
        for (int c = 0; c < kCounts; ++c) ++nTurns[c][p[k + c] >> kRangeBinShift];
    for (; k < line.nCount; ++k) ++nTurns[0][p[k] >> kRangeBinShift];
    int nCounts[kBins];
    for (int b = 0; b < kBins; ++b) nCounts[b] = nTurns[0][b] + nTurns[1][b] + nTurns[2][b] + nTurns[3][b];
    const int nTail = line.nCount * kRangeTailPercent / 100;
    int nLow = 0;
    for (int nSeen = 0; nLow < kBins - 1 && nSeen + nCounts[nLow] <= nTail;) nSeen += nCounts[nLow++];
    int nHigh = kBins - 1;
    for (int nSeen = 0; nHigh > 0 && nSeen + nCounts[nHigh] <= nTail;) nSeen += nCounts[nHigh--];
    return (nHigh - nLow) << kRangeBinShift;
}

// The pixel from pixel i on at which the line turns: where it lies more than
// nContrast beyond the candidate extreme, which moves on to every pixel past it.
// Rising, the candidate is the highest pixel since the turn before; falling, the
// lowest: a falling line is read with its grey levels flipped (nFlip 255), so that
// one loop follows both. The first of equal pixels stays the candidate. The loop
// body has no branch but the turn, which the line takes once per extreme.
int FollowSwing(const std::uint8_t* p, int n, int i, int nContrast, int nFlip, EANExtremum& candidate) {
    int nBest = candidate.brightness ^ nFlip;
    int nBestAt = candidate.position;
    for (; i < n; ++i) {
        const int v = p[i] ^ nFlip;
        const bool bHigher = v > nBest;
        nBestAt = bHigher ? i : nBestAt;
        nBest = bHigher ? v : nBest;
        if (nBest - v > nContrast) break;
    }
    candidate = {nBestAt, nBest ^ nFlip};
    return i;
}

// Alternating extremes of the line: a maximum is taken once the line has fallen
// more than nContrast below it, a minimum once it has risen as far above it.
void FindEdgeExtrema(const CPixelLine& line, int nContrast, std::vector<EANExtremum>& vExtrema) {
    vExtrema.clear();
    const int n = line.nCount;
    const std::uint8_t* p = line.pFirst;
    // Until the first swing, the lowest and highest points so far.
    EANExtremum low = {0, p[0]};
    EANExtremum high = low;
    int i = 1;
    for (; i < n && high.brightness - low.brightness <= nContrast; ++i) {
        const int v = p[i];
        if (v > high.brightness) high = {i, v};
        if (v < low.brightness) low = {i, v};
    }
    if (high.brightness - low.brightness <= nContrast) return;
    bool bRising = low.position < high.position;
    vExtrema.push_back(bRising ? low : high);
    EANExtremum candidate = bRising ? high : low;
    // From each turn on, the pixel where the line turned is the first candidate
    // of the swing the other way.
    while (i < n) {
        i = FollowSwing(p, n, i, nContrast, bRising ? 0 : 255, candidate);
        if (i == n) break;
        vExtrema.push_back(candidate);
        candidate = {i, p[i]};
        bRising = !bRising;
        ++i;
    }
    vExtrema.push_back(candidate);
}

// Pixel k stands at position k along the line.
// The steepest step between two neighbouring extremes (the step from pixel k to
// k + 1 lies at k + 0.5), moved by the vertex of a parabola through it and the
// steps beside it.
float SteepestEdge(const CPixelLine& line, const EANExtremum& a, const EANExtremum& b) {
    const std::uint8_t* p = line.pFirst;
    auto Step = [&](int k) { return std::abs(p[k + 1] - p[k]); };
    // The first of equal steps; chosen without a branch, as steps of noise and of
    // blurred edges are alike.
    int nBest = a.position;
    int nBestStep = Step(nBest);
    for (int k = a.position + 1; k < b.position; ++k) {
        const int nStep = Step(k);
        const bool bSteeper = nStep > nBestStep;
        nBest = bSteeper ? k : nBest;
        nBestStep = bSteeper ? nStep : nBestStep;
    }
    const float fBest = static_cast<float>(nBestStep);
    const float fLeft = nBest > a.position ? static_cast<float>(Step(nBest - 1)) : 0.0f;
    const float fRight = nBest + 1 < b.position ? static_cast<float>(Step(nBest + 1)) : 0.0f;
    const float fCurve = fLeft - 2.0f * fBest + fRight;
    const float fShift = fCurve < 0.0f ? std::clamp(0.5f * (fLeft - fRight) / fCurve, -0.5f, 0.5f) : 0.0f;
    return static_cast<float>(nBest) + 0.5f + fShift;
}

// Where the line crosses halfway between two neighbouring extremes, between pixels.
float HalfwayEdge(const CPixelLine& line, const EANExtremum& a, const EANExtremum& b) {
    // The crossing is sought at twice the scale, in whole numbers: a pixel lies
    // at or beyond the level where 2 v - (a + b) changes its sign.
    const int nLevel2 = a.brightness + b.brightness;
    for (int k = a.position; k < b.position; ++k) {
        const int n0 = 2 * line[k] - nLevel2;
        const int n1 = 2 * line[k + 1] - nLevel2;
        if (n0 * n1 <= 0 && n0 != n1) return static_cast<float>(k) + static_cast<float>(n0) / static_cast<float>(n0 - n1);
    }
    return 0.5f * static_cast<float>(a.position + b.position);
}

// The runs between the extremes found on the line: each holds one extreme and
// reaches from the edge before it to the edge behind it; the first and last run
// reach to the ends of the line.
void PlaceEdges(const CPixelLine& line, EEdgePlacement ePlacement, const std::vector<EANExtremum>& vExtrema,
                std::vector<EANRun>& vRuns) {
    vRuns.resize(vExtrema.size());
    if (vExtrema.empty()) return;
    const bool bFirstLight = vExtrema.size() < 2 || vExtrema[0].brightness > vExtrema[1].brightness;
    std::int32_t nStart = 0;
    EANRun* pRun = vRuns.data();
    for (std::size_t e = 0; e < vExtrema.size(); ++e) {
        float fEnd = static_cast<float>(line.nCount);
        if (e + 1 < vExtrema.size())
            fEnd = ePlacement == EEdgePlacement::Steepest ? SteepestEdge(line, vExtrema[e], vExtrema[e + 1])
                                                          : HalfwayEdge(line, vExtrema[e], vExtrema[e + 1]);
        const std::int32_t nEnd = std::max(nStart + 1, static_cast<std::int32_t>(fEnd * kEdgeUnitsPerPixel + 0.5f));
        const bool bLight = (e % 2 == 0) == bFirstLight;
        *pRun++ = {nStart, nEnd - nStart, bLight ? kLight : kDark};
        nStart = nEnd;
    }
}

}  // namespace

int FindLineEdges(const std::uint8_t* pFirst, std::ptrdiff_t nStride, int nCount, EANLineBuffers& buffers) {
    buffers.vExtrema.clear();
    buffers.vPixels.clear();
    if (pFirst == nullptr || nCount < kMinProfile) return 0;
    // The pixels one after the other, so that every later pass reads them so.
    buffers.vPixels.resize(static_cast<std::size_t>(nCount));
    std::uint8_t* pPixels = buffers.vPixels.data();
    if (nStride == 1)
        std::copy(pFirst, pFirst + nCount, pPixels);
    else
        for (int k = 0; k < nCount; ++k) pPixels[k] = pFirst[static_cast<std::ptrdiff_t>(k) * nStride];
    const CPixelLine line = {pPixels, nCount};
    buffers.nLineRange = LineRange(line);
    FindEdgeExtrema(line, std::max(kMinEdgeContrast, buffers.nLineRange / kEdgeContrastShare), buffers.vExtrema);
    return static_cast<int>(buffers.vExtrema.size());
}

int RefindFaintEdges(EANLineBuffers& buffers) {
    buffers.vExtrema.clear();
    const int n = static_cast<int>(buffers.vPixels.size());
    if (n < kMinProfile) return 0;
    FindEdgeExtrema({buffers.vPixels.data(), n}, std::max(kMinFaintContrast, buffers.nLineRange / kFaintContrastShare),
                    buffers.vExtrema);
    return static_cast<int>(buffers.vExtrema.size());
}

void CutAtEdges(EEdgePlacement ePlacement, EANLineBuffers& buffers) {
    buffers.vRuns.clear();
    const int n = static_cast<int>(buffers.vPixels.size());
    if (n < kMinProfile) return;
    PlaceEdges({buffers.vPixels.data(), n}, ePlacement, buffers.vExtrema, buffers.vRuns);
}

bool ExtractEdgeRuns(const std::vector<std::uint8_t>& vProfile, EEdgePlacement ePlacement, EANLineBuffers& buffers) {
    buffers.vRuns.clear();
    const int n = static_cast<int>(vProfile.size());
    if (n < kMinProfile) return false;
    FindLineEdges(vProfile.data(), 1, n, buffers);
    CutAtEdges(ePlacement, buffers);
    return true;
}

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
    Smooth(vSamples, cut.nSmoothRadius, buffers);
    FindExtrema(buffers.vSmooth, buffers.vSlopes, buffers.vExtrema);
    TrimWeakEnds(buffers.vExtrema);
    MergeExtrema(buffers.vExtrema);
    CutRuns(buffers.vSmooth, buffers.vExtrema, cut.nEnvelope, buffers.vRuns);
    return true;
}

void RecutBarRuns(int nEnvelope, EANLineBuffers& buffers) {
    buffers.vRuns.clear();
    if (buffers.vSmooth.empty() || nEnvelope < 0) return;
    CutRuns(buffers.vSmooth, buffers.vExtrema, nEnvelope, buffers.vRuns);
}

bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns) {
    EANLineBuffers buffers;
    const bool bCut = ExtractBarRuns(vSamples, kUsualCut, buffers);
    vRuns = std::move(buffers.vRuns);
    return bCut;
}

}  // namespace ean
