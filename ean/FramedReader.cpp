// The framed reading of a scan line, for lines the written reading could not
// decode: small modules that the usual smoothing merges, stray marks in front of
// the quiet zone that pass for a start guard, and blur that misleads a width model
// seeded from a single space. It trusts a code only inside a complete symbol frame
// and reads every digit group on its own scale.

#include "ean/LineReaders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ean {
namespace {

// Smoothing windows of the framed reading: 15 samples (one and a half pixels at
// ten samples per pixel), and 9, under one pixel, so that single modules of 1.5
// pixels keep their contrast. The wider window finds edges between pixels more
// finely, so it is tried first. (The usual 21-sample window has had its turn in
// the written reading.)
constexpr int kMiddleSmoothRadius = 7;
constexpr int kNarrowSmoothRadius = 4;

// Thresholds from the extremes this many places either side: two elements each
// way always include a wide one at full contrast inside a symbol.
constexpr int kEnvelope = 2;

// The cuts of the framed reading, in order, until one gives a code.
constexpr CRunCut s_cuts[] = {
    {kMiddleSmoothRadius, 0},
    {kNarrowSmoothRadius, 0},
    {kNarrowSmoothRadius, kEnvelope},
};

// The cut that tells whether a line holds runs enough for a symbol: no smoothing.
constexpr CRunCut kUnsmoothedCut = {0, 0};

// A quiet zone is a space of at least this many modules: no space inside the
// symbol is wider than four, so five can only lie outside it (the standard asks
// for eleven on the left and seven on the right; a tight crop or blur eats some).
constexpr float kMinQuietModules = 5.0f;

// The three runs of a start guard candidate may each differ from their mean by
// this share of it: far tighter than the written search, which takes almost any
// three runs, yet wide enough for blur at a module of 1.5 pixels.
constexpr float kGuardFit = 0.5f;

// Every guard element (start, centre, end) measured against the module width of
// the whole symbol: single modules shrink or grow under blur, but stay inside
// this band; a frame laid on the wrong runs does not.
constexpr float kMinGuardModules = 0.4f;
constexpr float kMaxGuardModules = 1.7f;

// Every digit group spans seven modules; perspective and blur move its ends by at
// most this many modules in a frame that fits.
constexpr float kGroupSlack = 1.5f;

// A group scaled to seven modules matches a pattern when its elements differ from
// the pattern's widths by at most this many modules in all, and every other
// pattern differs by at least kMinMatchMargin more. Two patterns of a set differ
// by two modules at least (one edge moved by one module), so a group halfway
// between two of them is refused rather than guessed.
constexpr float kMaxMatchError = 1.5f;
constexpr float kMinMatchMargin = 0.5f;

// The looser limits of a plain match: a group may lie two modules from its
// pattern in all, and need only lie 0.3 module nearer to it than to the next one.
// Blur and ink spread push whole lines that far; a reading that needs them is
// backed by more lines than a clear one.
constexpr float kMaxPlainMatchError = 2.0f;
constexpr float kMinPlainMargin = 0.3f;

// At most this many of the twelve groups may be matched against widths learnt
// from the others: the learning needs a clear majority of the line.
constexpr int kMaxCalibratedGroups = 4;

// The finer samplings of a line and the extra lines are worth their cost only
// where some cut of a voting line shows a start guard: three runs within kGuardFit
// of their mean, behind a light run of at least this many of their widths. Weaker
// than the frame test on purpose: the pixel-value line may merge small modules,
// shrink the quiet zone by a stray mark or fit the guard loosely, which the finer
// sampling then mends; but texture and noise, which cut as many runs, seldom put
// such a guard behind so wide a space. (Three is the ratio the written start
// guard search takes for a quiet zone.)
constexpr float kHintQuietModules = 3.0f;

float Modules(std::int32_t nLength, float fModule) { return static_cast<float>(nLength) / fModule; }

bool IsGuardElement(const EANRun& run, float fModule) {
    const float fWidth = Modules(run.length, fModule);
    return fWidth >= kMinGuardModules && fWidth <= kMaxGuardModules;
}

// Three runs of about the same width.
bool FitsGuardTightly(const EANRun* pRuns) {
    const float fMean = static_cast<float>(pRuns[0].length + pRuns[1].length + pRuns[2].length) / 3.0f;
    if (fMean <= 0.0f) return false;
    for (int k = 0; k < kGuardRuns; ++k)
        if (std::fabs(static_cast<float>(pRuns[k].length) - fMean) > kGuardFit * fMean) return false;
    return true;
}

// The module width along a symbol: fA + fB p at p modules from the outer edge of
// its first bar.
struct CModuleWidth {
    float fA;
    float fB;

    float At(float fModules) const { return fA + fB * fModules; }
};

// Where the parts of a symbol lie, in modules from its first bar: the middle of
// each guard element and of each digit group, and the two ends.
constexpr float kStartGuardAt = 0.5f;
constexpr float kCentreGuardAt = 45.5f;
constexpr float kEndGuardAt = 92.5f;
constexpr float GroupMiddle(int nGroup) {
    return nGroup < kDigitsPerHalf ? 3.0f + 7.0f * static_cast<float>(nGroup) + 3.5f
                                   : 50.0f + 7.0f * static_cast<float>(nGroup - kDigitsPerHalf) + 3.5f;
}

// Against a module width fitted to the groups themselves, each group must lie
// closer to seven modules: the fit follows a trend of all twelve, not one group
// out of line.
constexpr float kFittedGroupSlack = 1.0f;

// A module width that changes along the symbol (perspective, a curved pack) may
// differ by at most this factor between its ends.
constexpr float kMaxModuleChange = 2.0f;

// Whether the 59 runs from pRuns[0] on, with the runs just before and after them,
// have the layout of a symbol with that module width: quiet zones outside, guards
// where they belong, and twelve groups of seven modules each.
bool FitsFrameWith(const EANRun* pRuns, const CModuleWidth& module, float fGroupSlack) {
    if (Modules(pRuns[-1].length, module.At(0.0f)) < kMinQuietModules) return false;
    if (Modules(pRuns[kSymbolRuns].length, module.At(static_cast<float>(kSymbolModules))) < kMinQuietModules)
        return false;
    for (int k = 0; k < kGuardRuns; ++k)
        if (!IsGuardElement(pRuns[k], module.At(kStartGuardAt + static_cast<float>(k))) ||
            !IsGuardElement(pRuns[kEndGuard + k], module.At(kEndGuardAt + static_cast<float>(k))))
            return false;
    for (int k = 0; k < kCentreGuardRuns; ++k)
        if (!IsGuardElement(pRuns[kCentreGuard + k], module.At(kCentreGuardAt + static_cast<float>(k)))) return false;
    for (int nGroup = 0; nGroup < 2 * kDigitsPerHalf; ++nGroup) {
        const int nFirst = GroupStart(nGroup);
        long long nLength = 0;
        for (int k = 0; k < kRunsPerDigit; ++k) nLength += pRuns[nFirst + k].length;
        const float fWidth = static_cast<float>(nLength) / module.At(GroupMiddle(nGroup));
        if (std::fabs(fWidth - static_cast<float>(kModulesPerDigit)) > fGroupSlack) return false;
    }
    return true;
}

// The module width fitted to the twelve groups' widths by least squares, a
// straight line along the symbol; fA 0 when the groups give no such line.
CModuleWidth LinearModuleWidth(const EANRun* pRuns) {
    double fSumP = 0.0, fSumW = 0.0, fSumPP = 0.0, fSumPW = 0.0;
    constexpr int nGroups = 2 * kDigitsPerHalf;
    for (int nGroup = 0; nGroup < nGroups; ++nGroup) {
        const int nFirst = GroupStart(nGroup);
        long long nLength = 0;
        for (int k = 0; k < kRunsPerDigit; ++k) nLength += pRuns[nFirst + k].length;
        const double p = GroupMiddle(nGroup);
        const double w = static_cast<double>(nLength) / kModulesPerDigit;
        fSumP += p;
        fSumW += w;
        fSumPP += p * p;
        fSumPW += p * w;
    }
    const double fB = (nGroups * fSumPW - fSumP * fSumW) / (nGroups * fSumPP - fSumP * fSumP);
    const double fA = (fSumW - fB * fSumP) / nGroups;
    const CModuleWidth module = {static_cast<float>(fA), static_cast<float>(fB)};
    const float fFirst = module.At(0.0f);
    const float fLast = module.At(static_cast<float>(kSymbolModules));
    if (!(fFirst > 0.0f) || !(fLast > 0.0f) || fFirst > kMaxModuleChange * fLast || fLast > kMaxModuleChange * fFirst)
        return {0.0f, 0.0f};
    return module;
}

// What a frame needs before its start guard, whatever its module width: each guard
// element is at most kMaxGuardModules of the module where it lies, which changes by
// less than kMaxModuleChange over the symbol, so by at most 2.6 % (2.5 of 95
// modules) before the guard's end; the quiet zone is kMinQuietModules of the
// module at the first bar. A cheap test that every frame passes, which most guard
// look-alikes in texture do not.
constexpr float kGuardModuleReach = kMaxGuardModules * (1.0f + 2.5f / static_cast<float>(kSymbolModules));
bool QuietEnoughBefore(const EANRun* pRuns) {
    const std::int32_t nWidest = std::max({pRuns[0].length, pRuns[1].length, pRuns[2].length});
    return static_cast<float>(pRuns[-1].length) * kGuardModuleReach >= kMinQuietModules * static_cast<float>(nWidest);
}

// Whether the runs from pRuns[0] on have the layout of a symbol: with one module
// width for the whole symbol (its span over 95 modules), or failing that with one
// that changes evenly along it.
bool FitsSymbolFrame(const EANRun* pRuns) {
    long long nSpan = 0;
    for (int k = 0; k < kSymbolRuns; ++k) nSpan += pRuns[k].length;
    if (nSpan <= 0) return false;
    if (FitsFrameWith(pRuns, {static_cast<float>(nSpan) / static_cast<float>(kSymbolModules), 0.0f}, kGroupSlack))
        return true;
    const CModuleWidth module = LinearModuleWidth(pRuns);
    return module.fA > 0.0f && FitsFrameWith(pRuns, module, kFittedGroupSlack);
}

// Decodes the frame at nGuard in whichever direction the code lies; a frame that
// reads validly both ways is refused as ambiguous.
EClarity ReadFrame(const std::vector<EANRun>& vRuns, int nGuard, EClarity eNeeded, EANCode& code) {
    int nValid = 0;
    EANCode found;
    EClarity eFound = EClarity::None;
    for (bool bBackward : {false, true}) {
        CDigits digits = {};
        EANCode candidate;
        const EClarity eClarity = ReadFramedDigits(vRuns, nGuard, bBackward, eNeeded, digits);
        if (eClarity != EClarity::None && CheckAndCompose(digits, candidate)) {
            found = candidate;
            eFound = eClarity;
            ++nValid;
        }
    }
    if (nValid != 1) return EClarity::None;
    code = found;
    return eFound;
}

// Expected width in modules of an element of m modules (index m, 1..4), for bars
// (row 0) and spaces (row 1), in a group scaled to seven modules.
using ElementWidths = float[2][kWidestElement + 1];
constexpr ElementWidths s_nominalWidths = {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}};

// Blur at small modules pulls every width toward the mean element width of a
// group (1.75 modules): single modules come out wider, wide ones narrower, here by
// a fifth of their distance from it.
constexpr float kMeanElement = 1.75f;
constexpr float kBlurredSpread = 0.8f;
constexpr float BlurredWidth(int m) { return kMeanElement + (static_cast<float>(m) - kMeanElement) * kBlurredSpread; }
constexpr ElementWidths s_blurredWidths = {
    {0.0f, BlurredWidth(1), BlurredWidth(2), BlurredWidth(3), BlurredWidth(4)},
    {0.0f, BlurredWidth(1), BlurredWidth(2), BlurredWidth(3), BlurredWidth(4)}};

// Ink spread (or light spreading into thin bars) widens every bar by as much as it
// narrows every space. The guards show by how much: their eleven elements are all
// one module wide. Half a module either way is as far as a symbol still reads.
constexpr float kMaxBarGrowth = 0.5f;
constexpr int s_guardElements[] = {0, 1, 2, kCentreGuard, kCentreGuard + 1, kCentreGuard + 2, kCentreGuard + 3,
                                   kCentreGuard + 4, kEndGuard, kEndGuard + 1, kEndGuard + 2};

// The expected widths of a frame whose bars grow, by what its guards show.
void GrownWidths(const std::vector<EANRun>& vRuns, int nGuard, ElementWidths& grown) {
    long long nSpan = 0;
    for (int k = 0; k < kSymbolRuns; ++k) nSpan += vRuns[nGuard + k].length;
    const float fModule = static_cast<float>(nSpan) / static_cast<float>(kSymbolModules);
    float fSums[2] = {};
    int nCounts[2] = {};
    for (int k : s_guardElements) {
        const EANRun& run = vRuns[nGuard + k];
        fSums[ColourIndex(run)] += Modules(run.length, fModule);
        ++nCounts[ColourIndex(run)];
    }
    float fGrowth = 0.5f * (fSums[0] / static_cast<float>(nCounts[0]) - fSums[1] / static_cast<float>(nCounts[1]));
    fGrowth = std::clamp(fGrowth, -kMaxBarGrowth, kMaxBarGrowth);
    for (int m = 0; m <= kWidestElement; ++m) {
        grown[0][m] = m == 0 ? 0.0f : static_cast<float>(m) + fGrowth;
        grown[1][m] = m == 0 ? 0.0f : static_cast<float>(m) - fGrowth;
    }
}

// The group's runs in reading order, scaled so that they span seven modules; false
// when they span nothing or the first run has the wrong colour for its half.
bool ScaleGroup(const EANRun* pGroup, int nStep, bool bLeft, float (&fWidths)[kRunsPerDigit]) {
    // Left-hand digits start with a space in reading order, right-hand ones with a bar.
    if ((pGroup[0].colour == kLight) != bLeft) return false;
    long long nTotal = 0;
    for (int k = 0; k < kRunsPerDigit; ++k) nTotal += pGroup[k * nStep].length;
    if (nTotal <= 0) return false;
    for (int k = 0; k < kRunsPerDigit; ++k)
        fWidths[k] = static_cast<float>(pGroup[k * nStep].length) * kModulesPerDigit / static_cast<float>(nTotal);
    return true;
}

// A group's nearest pattern against expected element widths, and how clearly.
struct CScaledMatch {
    int nPattern;  // -1: none within the plain limits
    EClarity eClarity;
};

// The scaled group against the expected element widths.
CScaledMatch MatchAgainst(const EANRun* pGroup, int nStep, bool bLeft, const ElementWidths& expected) {
    float fWidths[kRunsPerDigit];
    if (!ScaleGroup(pGroup, nStep, bLeft, fWidths)) return {-1, EClarity::None};
    int nBest = -1;
    float fBest = 1.0e9f;
    float fSecond = 1.0e9f;
    const int nPatterns = bLeft ? kPatterns : kEvenSet;
    for (int p = 0; p < nPatterns; ++p) {
        const std::uint8_t* pPattern = PatternWidths(p);
        float fError = 0.0f;
        for (int k = 0; k < kRunsPerDigit; ++k)
            fError += std::fabs(fWidths[k] - expected[ColourIndex(pGroup[k * nStep])][pPattern[k]]);
        if (fError < fBest) {
            fSecond = fBest;
            fBest = fError;
            nBest = p;
        } else if (fError < fSecond) {
            fSecond = fError;
        }
    }
    if (fBest <= kMaxMatchError && fSecond - fBest >= kMinMatchMargin) return {nBest, EClarity::Clear};
    if (fBest <= kMaxPlainMatchError && fSecond - fBest >= kMinPlainMargin) return {nBest, EClarity::Plain};
    return {-1, EClarity::None};
}

// The edge-to-similar-edge widths of a group: from the leading edge of its first
// element to that of its third, and from its second to its fourth. Ink spread and
// blur move both edges of such a pair alike, so these widths keep their module
// counts where the widths of single elements do not.
struct CEdgePair {
    int n1;
    int n2;
};
constexpr CEdgePair EdgePairOf(int nPattern) {
    const std::uint8_t* w = PatternWidths(nPattern);
    return {w[0] + w[1], w[1] + w[2]};
}

// An edge-to-similar-edge width is clear within this many modules of a whole
// number; halfway between two (0.5) it could be either.
constexpr float kMaxPairError = 0.3f;

// Two patterns of a set share their pair widths (1 and 7, 2 and 8); their bars
// differ by two modules in all, and the group's bars must lie at least this far
// from halfway between.
constexpr float kMinBarMargin = 0.4f;

// The bars of a group in reading order: the second and fourth element of a left-
// hand group, which starts with a space, the first and third of a right-hand one.
float BarsOf(const float (&fWidths)[kRunsPerDigit], bool bLeft) {
    return bLeft ? fWidths[1] + fWidths[3] : fWidths[0] + fWidths[2];
}

// Pattern number of the group by its edge-to-similar-edge widths, or -1 when they
// are not clear.
int MatchEdgePairs(const EANRun* pGroup, int nStep, bool bLeft) {
    float fWidths[kRunsPerDigit];
    if (!ScaleGroup(pGroup, nStep, bLeft, fWidths)) return -1;
    const float f1 = fWidths[0] + fWidths[1];
    const float f2 = fWidths[1] + fWidths[2];
    const int n1 = static_cast<int>(f1 + 0.5f);
    const int n2 = static_cast<int>(f2 + 0.5f);
    if (std::fabs(f1 - static_cast<float>(n1)) > kMaxPairError || std::fabs(f2 - static_cast<float>(n2)) > kMaxPairError)
        return -1;
    const float fBars = BarsOf(fWidths, bLeft);
    int nFound = -1;
    float fFoundBars = 0.0f;
    const int nPatterns = bLeft ? kPatterns : kEvenSet;
    for (int p = 0; p < nPatterns; ++p) {
        const CEdgePair pair = EdgePairOf(p);
        if (pair.n1 != n1 || pair.n2 != n2) continue;
        const std::uint8_t* w = PatternWidths(p);
        const float fPattern[kRunsPerDigit] = {static_cast<float>(w[0]), static_cast<float>(w[1]),
                                               static_cast<float>(w[2]), static_cast<float>(w[3])};
        const float fPatternBars = BarsOf(fPattern, bLeft);
        if (nFound < 0) {
            nFound = p;
            fFoundBars = fPatternBars;
            continue;
        }
        const float fHalfway = 0.5f * (fFoundBars + fPatternBars);
        if (std::fabs(fBars - fHalfway) < kMinBarMargin) return -1;
        if ((fBars > fHalfway) == (fPatternBars > fFoundBars)) nFound = p;
    }
    return nFound;
}

}  // namespace

EFramedReading ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers) {
    bool bQuietGuard = false;
    int nSmoothed = -1;  // the smoothing radius of the cut before, whose extremes the next cut may take
    for (const CRunCut& cut : s_cuts) {
        if (cut.nSmoothRadius == nSmoothed)
            RecutBarRuns(cut.nEnvelope, buffers);
        else if (!ExtractBarRuns(vSamples, cut, buffers))
            return EFramedReading::Nothing;
        nSmoothed = cut.nSmoothRadius;
        bQuietGuard = bQuietGuard || ShowsQuietGuard(buffers.vRuns);
        if (ReadFramedRuns(buffers.vRuns, EClarity::Clear, code) != EClarity::None) return EFramedReading::Code;
    }
    return bQuietGuard ? EFramedReading::QuietGuard : EFramedReading::Nothing;
}

bool ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    EANLineBuffers buffers;
    return ReadFramedLine(vSamples, code, buffers) == EFramedReading::Code;
}

EClarity ReadFramedRuns(std::vector<EANRun>& vRuns, EClarity eNeeded, EANCode& code) {
    // The frame search looks at lengths only, so turning the runs over for one
    // candidate leaves the search as it was.
    for (int g = FindFramedGuard(vRuns, 1); g >= 0; g = FindFramedGuard(vRuns, g + 1)) {
        if (vRuns[g].colour == kLight) TurnOver(vRuns);
        const EClarity eClarity = ReadFrame(vRuns, g, eNeeded, code);
        if (eClarity != EClarity::None) return eClarity;
    }
    return EClarity::None;
}

bool ShowsQuietGuard(const std::vector<EANRun>& vRuns) {
    const long long nRuns = static_cast<long long>(vRuns.size());
    if (nRuns < kSymbolRuns + 2) return false;
    for (long long i = 1; i + kGuardRuns < nRuns; ++i) {
        const float fModule = static_cast<float>(vRuns[i].length + vRuns[i + 1].length + vRuns[i + 2].length) /
                              static_cast<float>(kGuardRuns);
        if (Modules(vRuns[i - 1].length, fModule) >= kHintQuietModules && FitsGuardTightly(&vRuns[i])) return true;
    }
    return false;
}

bool CutsSymbolRuns(const std::vector<std::uint8_t>& vSamples, EANLineBuffers& buffers) {
    if (!ExtractBarRuns(vSamples, kUnsmoothedCut, buffers)) return false;
    return static_cast<long long>(buffers.vRuns.size()) >= kSymbolRuns + 2;
}

int FindFramedGuard(const std::vector<EANRun>& vRuns, int nFrom) {
    const long long nRuns = static_cast<long long>(vRuns.size());
    // A run before the guard (quiet zone), the symbol, and a run behind it.
    for (long long i = nFrom < 1 ? 1 : nFrom; i + kSymbolRuns < nRuns; ++i)
        // The quiet zone first: of these tests the one that passes least often.
        if (QuietEnoughBefore(&vRuns[i]) && FitsGuardTightly(&vRuns[i]) && FitsSymbolFrame(&vRuns[i]))
            return static_cast<int>(i);
    return -1;
}

// The framed digits against the expected element widths given.
EClarity ReadFramedDigitsAgainst(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward, EClarity eNeeded,
                                 const ElementWidths& expected, CDigits& digits) {
    // Forward, the left half comes first along the line. Backward, the line meets
    // the right half first, every group from its far end.
    const int nStep = bBackward ? -1 : 1;
    struct Group {
        const EANRun* pFirst;
        bool bLeft;
        int nDigit;
        bool bByElements;  // matched by its element widths, which the learning below takes
    };
    Group groups[2 * kDigitsPerHalf];
    EClarity eReading = EClarity::Clear;
    int nUnread = 0;
    for (int nGroup = 0; nGroup < 2 * kDigitsPerHalf; ++nGroup) {
        const int nFirst = nGuard + GroupStart(nGroup);
        Group& group = groups[nGroup];
        group.pFirst = &vRuns[bBackward ? nFirst + kRunsPerDigit - 1 : nFirst];
        group.bLeft = (nGroup < kDigitsPerHalf) != bBackward;
        group.nDigit = bBackward ? 2 * kDigitsPerHalf - nGroup : nGroup + 1;
        // The element widths first; where they do not match clearly enough, the
        // edge-to-similar-edge widths.
        CScaledMatch match = MatchAgainst(group.pFirst, nStep, group.bLeft, expected);
        group.bByElements = match.eClarity >= eNeeded;
        const int nPairs = group.bByElements ? -1 : MatchEdgePairs(group.pFirst, nStep, group.bLeft);
        if (nPairs >= 0) match = {nPairs, EClarity::Clear};
        if (match.eClarity < eNeeded) match.nPattern = -1;
        digits[group.nDigit] = match.nPattern;
        if (match.nPattern < 0) ++nUnread;
        else if (match.eClarity < eReading) eReading = match.eClarity;
    }
    if (nUnread == 0) return eReading;
    if (nUnread > kMaxCalibratedGroups) return EClarity::None;

    // Blur widens narrow elements and narrows wide ones alike all along a line:
    // learn how wide each width comes out in the groups that matched, and match
    // the others against that.
    ElementWidths learnt = {};
    int nCounts[2][kWidestElement + 1] = {};
    for (const Group& group : groups) {
        if (!group.bByElements) continue;
        float fWidths[kRunsPerDigit] = {};
        ScaleGroup(group.pFirst, nStep, group.bLeft, fWidths);
        const std::uint8_t* pPattern = PatternWidths(digits[group.nDigit]);
        for (int k = 0; k < kRunsPerDigit; ++k) {
            const int c = ColourIndex(group.pFirst[k * nStep]);
            learnt[c][pPattern[k]] += fWidths[k];
            ++nCounts[c][pPattern[k]];
        }
    }
    for (int c = 0; c < 2; ++c)
        for (int m = 1; m <= kWidestElement; ++m)
            learnt[c][m] = nCounts[c][m] > 0 ? learnt[c][m] / static_cast<float>(nCounts[c][m]) : expected[c][m];
    for (const Group& group : groups) {
        if (digits[group.nDigit] >= 0) continue;
        const CScaledMatch match = MatchAgainst(group.pFirst, nStep, group.bLeft, learnt);
        if (match.eClarity < eNeeded) return EClarity::None;
        digits[group.nDigit] = match.nPattern;
        if (match.eClarity < eReading) eReading = match.eClarity;
    }
    return eReading;
}

EClarity ReadFramedDigits(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward, EClarity eNeeded,
                          CDigits& digits) {
    if (eNeeded == EClarity::None) eNeeded = EClarity::Plain;
    if (nGuard < 1 || static_cast<long long>(nGuard) + kSymbolRuns >= static_cast<long long>(vRuns.size()))
        return EClarity::None;
    // Against the nominal widths first; where that reads nothing, against the
    // widths that the guards' bar growth gives, then against widths compressed by
    // blur.
    EClarity eClarity = ReadFramedDigitsAgainst(vRuns, nGuard, bBackward, eNeeded, s_nominalWidths, digits);
    if (eClarity != EClarity::None) return eClarity;
    ElementWidths grown;
    GrownWidths(vRuns, nGuard, grown);
    eClarity = ReadFramedDigitsAgainst(vRuns, nGuard, bBackward, eNeeded, grown, digits);
    if (eClarity != EClarity::None) return eClarity;
    return ReadFramedDigitsAgainst(vRuns, nGuard, bBackward, eNeeded, s_blurredWidths, digits);
}

int MatchScaledDigit(const EANRun* pGroup, int nStep, bool bLeft) {
    const CScaledMatch match = MatchAgainst(pGroup, nStep, bLeft, s_nominalWidths);
    return match.eClarity == EClarity::Clear ? match.nPattern : -1;
}

int FindCodeOnLine(const std::vector<std::uint8_t>& vSamples, const EANCode& code, EANLineBuffers& buffers) {
    EANCode read;
    if (ExtractBarRuns(vSamples, kUsualCut, buffers)) {
        std::vector<EANRun> vRuns = buffers.vRuns;
        if (ReadRuns(vRuns, read) && read == code) return FindStartGuard(buffers.vRuns);
    }
    for (const CRunCut& cut : s_cuts) {
        if (!ExtractBarRuns(vSamples, cut, buffers)) return -1;
        for (int g = FindFramedGuard(buffers.vRuns, 1); g >= 0; g = FindFramedGuard(buffers.vRuns, g + 1)) {
            std::vector<EANRun> vRuns = buffers.vRuns;
            if (vRuns[g].colour == kLight) TurnOver(vRuns);
            if (ReadFrame(vRuns, g, EClarity::Plain, read) != EClarity::None && read == code) return g;
        }
    }
    return -1;
}

}  // namespace ean

namespace ean {
namespace {

// The module width a group of seven modules gives.
float GroupModule(const EANRun* pGroup) {
    long long nLength = 0;
    for (int k = 0; k < kRunsPerDigit; ++k) nLength += pGroup[k].length;
    return static_cast<float>(nLength) / static_cast<float>(kModulesPerDigit);
}

// Whether the 59 dark-led runs from pRuns[0] on have a symbol's layout where the
// module width follows no line: each guard fits the module of the groups beside
// it, and the quiet zones are wide against the module of the group next to them.
bool FitsUnevenFrame(const EANRun* pRuns) {
    const float fFirst = GroupModule(pRuns + GroupStart(0));
    const float fLast = GroupModule(pRuns + GroupStart(2 * kDigitsPerHalf - 1));
    const float fCentre =
        (GroupModule(pRuns + GroupStart(kDigitsPerHalf - 1)) + GroupModule(pRuns + GroupStart(kDigitsPerHalf))) / 2.0f;
    if (!(fFirst > 0.0f) || !(fLast > 0.0f)) return false;
    if (Modules(pRuns[-1].length, fFirst) < kMinQuietModules) return false;
    if (Modules(pRuns[kSymbolRuns].length, fLast) < kMinQuietModules) return false;
    for (int k = 0; k < kGuardRuns; ++k)
        if (!IsGuardElement(pRuns[k], fFirst) || !IsGuardElement(pRuns[kEndGuard + k], fLast)) return false;
    for (int k = 0; k < kCentreGuardRuns; ++k)
        if (!IsGuardElement(pRuns[kCentreGuard + k], fCentre)) return false;
    return true;
}

// Every group of the frame at nGuard matched clearly on its own scale, in line
// order as ReadFramedDigitsAgainst takes them; false when one does not match.
bool ReadUnevenDigits(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward, CDigits& digits) {
    for (int nGroup = 0; nGroup < 2 * kDigitsPerHalf; ++nGroup) {
        const int nFirst = nGuard + GroupStart(nGroup);
        const EANRun* pFirst = &vRuns[bBackward ? nFirst + kRunsPerDigit - 1 : nFirst];
        const bool bLeft = (nGroup < kDigitsPerHalf) != bBackward;
        const int nPattern = MatchScaledDigit(pFirst, bBackward ? -1 : 1, bLeft);
        if (nPattern < 0) return false;
        digits[bBackward ? 2 * kDigitsPerHalf - nGroup : nGroup + 1] = nPattern;
    }
    return true;
}

// The code of the frame at nGuard in exactly one direction.
bool ReadUnevenFrame(const std::vector<EANRun>& vRuns, int nGuard, EANCode& code) {
    int nValid = 0;
    for (bool bBackward : {false, true}) {
        CDigits digits = {};
        EANCode candidate;
        if (ReadUnevenDigits(vRuns, nGuard, bBackward, digits) && CheckAndCompose(digits, candidate)) {
            code = candidate;
            ++nValid;
        }
    }
    return nValid == 1;
}

}  // namespace

bool ReadUnevenRuns(std::vector<EANRun>& vRuns, EANCode& code) {
    const long long nRuns = static_cast<long long>(vRuns.size());
    for (int nTurn = 0; nTurn < 2; ++nTurn) {
        for (long long i = 1; i + kSymbolRuns < nRuns; ++i) {
            if (vRuns[i].colour != kDark || !FitsUnevenFrame(&vRuns[i])) continue;
            if (ReadUnevenFrame(vRuns, static_cast<int>(i), code)) return true;
        }
        // A light-on-dark symbol is read the same way with the colours turned over.
        TurnOver(vRuns);
    }
    return false;
}

}  // namespace ean
