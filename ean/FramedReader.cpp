// The framed reading of a scan line, for lines the written reading could not
// decode: small modules that the usual smoothing merges, stray marks in front of
// the quiet zone that pass for a start guard, and blur that misleads a width model
// seeded from a single space. It trusts a code only inside a complete symbol frame
// and reads every digit group on its own scale.

#include "ean/LineReaders.h"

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

// Whether the 59 runs from pRuns[0] on, with the runs just before and after them,
// have the layout of a symbol: quiet zones outside, guards where they belong, and
// twelve groups of seven modules each.
bool FitsSymbolFrame(const EANRun* pRuns) {
    long long nSpan = 0;
    for (int k = 0; k < kSymbolRuns; ++k) nSpan += pRuns[k].length;
    if (nSpan <= 0) return false;
    const float fModule = static_cast<float>(nSpan) / static_cast<float>(kSymbolModules);
    if (Modules(pRuns[-1].length, fModule) < kMinQuietModules) return false;
    if (Modules(pRuns[kSymbolRuns].length, fModule) < kMinQuietModules) return false;
    for (int k = 0; k < kGuardRuns; ++k)
        if (!IsGuardElement(pRuns[k], fModule) || !IsGuardElement(pRuns[kEndGuard + k], fModule)) return false;
    for (int k = 0; k < kCentreGuardRuns; ++k)
        if (!IsGuardElement(pRuns[kCentreGuard + k], fModule)) return false;
    for (int nGroup = 0; nGroup < 2 * kDigitsPerHalf; ++nGroup) {
        const int nFirst = GroupStart(nGroup);
        long long nLength = 0;
        for (int k = 0; k < kRunsPerDigit; ++k) nLength += pRuns[nFirst + k].length;
        const float fWidth = static_cast<float>(nLength) / fModule;
        if (std::fabs(fWidth - static_cast<float>(kModulesPerDigit)) > kGroupSlack) return false;
    }
    return true;
}

// Whether the runs hold enough runs for a symbol frame and such a start guard.
bool ShowsQuietGuard(const std::vector<EANRun>& vRuns) {
    const long long nRuns = static_cast<long long>(vRuns.size());
    if (nRuns < kSymbolRuns + 2) return false;
    for (long long i = 1; i + kGuardRuns < nRuns; ++i) {
        const float fModule = static_cast<float>(vRuns[i].length + vRuns[i + 1].length + vRuns[i + 2].length) /
                              static_cast<float>(kGuardRuns);
        if (FitsGuardTightly(&vRuns[i]) && Modules(vRuns[i - 1].length, fModule) >= kHintQuietModules) return true;
    }
    return false;
}

// Decodes the frame at nGuard in whichever direction the code lies; a frame that
// reads validly both ways is refused as ambiguous.
bool ReadFrame(const std::vector<EANRun>& vRuns, int nGuard, EANCode& code) {
    int nValid = 0;
    EANCode found;
    for (bool bBackward : {false, true}) {
        CDigits digits = {};
        EANCode candidate;
        if (ReadFramedDigits(vRuns, nGuard, bBackward, digits) && CheckAndCompose(digits, candidate)) {
            found = candidate;
            ++nValid;
        }
    }
    if (nValid != 1) return false;
    code = found;
    return true;
}

// Expected width in modules of an element of m modules (index m, 1..4), for bars
// (row 0) and spaces (row 1), in a group scaled to seven modules.
using ElementWidths = float[2][kWidestElement + 1];
constexpr ElementWidths s_nominalWidths = {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}};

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

// Pattern number of the scaled group against the expected element widths, or -1
// when none fits clearly (see kMaxMatchError).
int MatchAgainst(const EANRun* pGroup, int nStep, bool bLeft, const ElementWidths& expected) {
    float fWidths[kRunsPerDigit];
    if (!ScaleGroup(pGroup, nStep, bLeft, fWidths)) return -1;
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
    if (fBest > kMaxMatchError || fSecond - fBest < kMinMatchMargin) return -1;
    return nBest;
}

}  // namespace

EFramedReading ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers) {
    bool bQuietGuard = false;
    for (const CRunCut& cut : s_cuts) {
        if (!ExtractBarRuns(vSamples, cut, buffers)) return EFramedReading::Nothing;
        bQuietGuard = bQuietGuard || ShowsQuietGuard(buffers.vRuns);
        if (ReadFramedRuns(buffers.vRuns, code)) return EFramedReading::Code;
    }
    return bQuietGuard ? EFramedReading::QuietGuard : EFramedReading::Nothing;
}

bool ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    EANLineBuffers buffers;
    return ReadFramedLine(vSamples, code, buffers) == EFramedReading::Code;
}

bool ReadFramedRuns(std::vector<EANRun>& vRuns, EANCode& code) {
    // The frame search looks at lengths only, so turning the runs over for one
    // candidate leaves the search as it was.
    for (int g = FindFramedGuard(vRuns, 1); g >= 0; g = FindFramedGuard(vRuns, g + 1)) {
        if (vRuns[g].colour == kLight) TurnOver(vRuns);
        if (ReadFrame(vRuns, g, code)) return true;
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
        if (FitsGuardTightly(&vRuns[i]) && FitsSymbolFrame(&vRuns[i])) return static_cast<int>(i);
    return -1;
}

bool ReadFramedDigits(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward, CDigits& digits) {
    if (nGuard < 1 || static_cast<long long>(nGuard) + kSymbolRuns >= static_cast<long long>(vRuns.size()))
        return false;
    // Forward, the left half comes first along the line. Backward, the line meets
    // the right half first, every group from its far end.
    const int nStep = bBackward ? -1 : 1;
    struct Group {
        const EANRun* pFirst;
        bool bLeft;
        int nDigit;
    };
    Group groups[2 * kDigitsPerHalf];
    int nUnread = 0;
    for (int nGroup = 0; nGroup < 2 * kDigitsPerHalf; ++nGroup) {
        const int nFirst = nGuard + GroupStart(nGroup);
        Group& group = groups[nGroup];
        group.pFirst = &vRuns[bBackward ? nFirst + kRunsPerDigit - 1 : nFirst];
        group.bLeft = (nGroup < kDigitsPerHalf) != bBackward;
        group.nDigit = bBackward ? 2 * kDigitsPerHalf - nGroup : nGroup + 1;
        digits[group.nDigit] = MatchScaledDigit(group.pFirst, nStep, group.bLeft);
        if (digits[group.nDigit] < 0) ++nUnread;
    }
    if (nUnread == 0) return true;
    if (nUnread > kMaxCalibratedGroups) return false;

    // Blur widens narrow elements and narrows wide ones alike all along a line:
    // learn how wide each width comes out in the groups that matched, and match
    // the others against that.
    ElementWidths learnt = {};
    int nCounts[2][kWidestElement + 1] = {};
    for (const Group& group : groups) {
        if (digits[group.nDigit] < 0) continue;
        float fWidths[kRunsPerDigit];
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
            learnt[c][m] = nCounts[c][m] > 0 ? learnt[c][m] / static_cast<float>(nCounts[c][m]) : s_nominalWidths[c][m];
    for (const Group& group : groups) {
        if (digits[group.nDigit] >= 0) continue;
        digits[group.nDigit] = MatchAgainst(group.pFirst, nStep, group.bLeft, learnt);
        if (digits[group.nDigit] < 0) return false;
    }
    return true;
}

int MatchScaledDigit(const EANRun* pGroup, int nStep, bool bLeft) {
    return MatchAgainst(pGroup, nStep, bLeft, s_nominalWidths);
}

}  // namespace ean
