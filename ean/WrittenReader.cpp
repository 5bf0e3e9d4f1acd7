// The written reading of a scan line: start guard, colours, twelve digit groups in
// whichever direction the code lies along the line, first digit and check digit.

#include "ean/LineReaders.h"

#include <climits>
#include <cstdlib>

namespace ean {
namespace {

// Fewer runs than this cannot hold a start guard and the digits behind it.
constexpr std::size_t kMinGuardRuns = 30;

// A start guard is searched up to this many runs before the end of the line.
constexpr int kGuardSearchTail = 8;

// The run before the start guard is a quiet zone when it is longer than this many
// guard bars.
constexpr std::int32_t kQuietZoneRatio = 3;

// A group matches clearly when its nearest pattern lies at most this many modules
// away, summed over its four elements, and every other pattern lies further. A
// group read correctly is off by at most one module in one element under blur; a
// group laid across the wrong runs is off by two or more. A group as near two
// patterns is a guess, and the lines of one frame guess alike (ties go to the lower
// pattern), so two of them could agree on a code that is not there.
constexpr int kMaxDigitDistance = 1;

// Whether three runs have a module width within 1.5 of one third of their total:
// 2 |total - 3 length| <= 3 total for each of them.
bool FitsGuard(const EANRun* pRuns) {
    const long long nTotal = static_cast<long long>(pRuns[0].length) + pRuns[1].length + pRuns[2].length;
    for (int k = 0; k < kGuardRuns; ++k)
        if (2 * std::llabs(nTotal - 3LL * pRuns[k].length) > 3 * nTotal) return false;
    return true;
}

// The model of a line before its first group: the start guard's bars and space are
// one module wide each.
EANWidthModel ModelFromGuard(const std::vector<EANRun>& vRuns, int nGuard) {
    EANWidthModel model;
    const float fSpace = static_cast<float>(vRuns[nGuard + 1].length);
    const float fBar = static_cast<float>(vRuns[nGuard].length + vRuns[nGuard + 2].length) * 0.5f;
    for (int m = 1; m <= kWidestElement; ++m) {
        model.m_fWidth[1][m] = static_cast<float>(m) * fSpace;
        model.m_nCount[1][m] = 1;
        model.m_fWidth[0][m] = static_cast<float>(m) * fBar;
        model.m_nCount[0][m] = 2;
    }
    return model;
}

// Whether the runs from pRuns on are nCount guard elements one module wide each,
// against the model as it stands.
bool FitsGuardModules(const EANRun* pRuns, int nCount, const EANWidthModel& model) {
    for (int k = 0; k < nCount; ++k) {
        const float fModule = model.m_fWidth[ColourIndex(pRuns[k])][1];
        if (static_cast<int>(static_cast<float>(pRuns[k].length) / fModule + 0.5f) != 1) return false;
    }
    return true;
}

// A run's width in modules where the model expects m modules of its colour:
// its length over the model's module, rounded half up.
int WidthInModules(const EANRun& run, int m, const EANWidthModel& model) {
    const float fModule = model.m_fWidth[ColourIndex(run)][m] / static_cast<float>(m);
    return static_cast<int>(static_cast<float>(run.length) / fModule + 0.5f);
}

}  // namespace

int FindStartGuard(const std::vector<EANRun>& vRuns) {
    if (vRuns.size() < kMinGuardRuns) return -1;
    const int nRuns = static_cast<int>(vRuns.size());
    for (int i = 1; i < nRuns - kGuardSearchTail; ++i) {
        if (!FitsGuard(&vRuns[i])) continue;
        if (vRuns[i - 1].length > static_cast<long long>(kQuietZoneRatio) * vRuns[i].length) return i;
    }
    return -1;
}

bool ReadDigits(const std::vector<EANRun>& vRuns, int nGuard, CDigits& digits) {
    // The guard, the twelve groups and the centre guard; the end guard must at least
    // begin.
    if (nGuard < 0 || static_cast<long long>(vRuns.size()) <= static_cast<long long>(nGuard) + kEndGuard)
        return false;
    EANWidthModel model = ModelFromGuard(vRuns, nGuard);

    // Read forward first. A first group with even parity is the last digit seen
    // from behind (no first digit gives the second digit even parity): read the
    // same runs again, reversed, as digit 12 and go on backward.
    int nStep = 1;
    int i = 1;
    int nPos = nGuard + kLeftGroups;
    while (i >= 1 && i <= kLastDigit) {
        const EANRun* pGroup = &vRuns[nStep > 0 ? nPos : nPos + kRunsPerDigit - 1];
        const CDigitMatch match = MatchDigit(pGroup, nStep, model);
        if (i == 1 && nStep > 0 && match.nPattern >= kEvenSet) {
            nStep = -1;
            i = kLastDigit;
            continue;
        }
        if (match.nDistance > kMaxDigitDistance || match.bTied) return false;
        digits[i] = match.nPattern;
        nPos += kRunsPerDigit;
        const int nLastBeforeCentre = nStep > 0 ? kDigitsPerHalf : kDigitsPerHalf + 1;
        if (i == nLastBeforeCentre) {
            if (!FitsGuardModules(&vRuns[nPos], kCentreGuardRuns, model)) return false;
            nPos += kCentreGuardRuns;
        }
        i += nStep;
    }
    // The end guard along the line, all three of its runs.
    if (static_cast<long long>(vRuns.size()) < static_cast<long long>(nPos) + kGuardRuns) return false;
    return FitsGuardModules(&vRuns[nPos], kGuardRuns, model);
}

CDigitMatch MatchDigit(const EANRun* pGroup, int nStep, EANWidthModel& model) {
    // Only a group that starts with a space can be a left-hand digit, the only
    // place where the even set appears.
    const int nPatterns = pGroup[0].colour == kLight ? kPatterns : kEvenSet;
    // Each run's width in modules against each width of the model, as
    // PatternDistance takes it, once for all the patterns.
    int nModules[kRunsPerDigit][kWidestElement + 1] = {};
    for (int k = 0; k < kRunsPerDigit; ++k) {
        const EANRun& run = pGroup[k * nStep];
        for (int m = 1; m <= kWidestElement; ++m) nModules[k][m] = WidthInModules(run, m, model);
    }
    CDigitMatch match = {0, INT_MAX, false};
    for (int p = 0; p < nPatterns; ++p) {
        const std::uint8_t* pPattern = PatternWidths(p);
        int nDistance = 0;
        for (int k = 0; k < kRunsPerDigit; ++k) nDistance += std::abs(nModules[k][pPattern[k]] - pPattern[k]);
        if (nDistance < match.nDistance) {
            match = {p, nDistance, false};
        } else if (nDistance == match.nDistance) {
            match.bTied = true;
        }
    }

    // Later groups are scored against widths that include this one.
    const std::uint8_t* pPattern = PatternWidths(match.nPattern);
    for (int k = 0; k < kRunsPerDigit; ++k) {
        const EANRun& run = pGroup[k * nStep];
        const int m = pPattern[k];
        const int c = ColourIndex(run);
        const float fCount = static_cast<float>(model.m_nCount[c][m]);
        model.m_fWidth[c][m] = (model.m_fWidth[c][m] * fCount + static_cast<float>(run.length)) / (fCount + 1.0f);
        ++model.m_nCount[c][m];
    }
    return match;
}

int PatternDistance(const EANRun* pGroup, int nStep, const EANWidthModel& model, const std::uint8_t* pPattern) {
    int nDistance = 0;
    for (int k = 0; k < kRunsPerDigit; ++k) {
        const int m = pPattern[k];
        nDistance += std::abs(WidthInModules(pGroup[k * nStep], m, model) - m);
    }
    return nDistance;
}

bool ReadRuns(std::vector<EANRun>& vRuns, EANCode& code) {
    const int nGuard = FindStartGuard(vRuns);
    if (nGuard < 0) return false;
    if (vRuns[nGuard].colour == kLight) TurnOver(vRuns);
    CDigits digits = {};
    if (!ReadDigits(vRuns, nGuard, digits)) return false;
    return CheckAndCompose(digits, code);
}

bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers) {
    if (!ExtractBarRuns(vSamples, kUsualCut, buffers)) return false;
    return ReadRuns(buffers.vRuns, code);
}

bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    EANLineBuffers buffers;
    return DecodeLine(vSamples, code, buffers);
}

bool CheckAndCompose(CDigits& digits, EANCode& code) {
    // The parities of the left-hand group encode the first digit.
    int nParity = 0;
    for (int i = 1; i <= kDigitsPerHalf; ++i) {
        if (digits[i] >= kEvenSet) {
            digits[i] -= kEvenSet;
            nParity |= 1 << (kDigitsPerHalf - i);
        }
    }
    int nFirst = -1;
    for (int d = 0; d < 10 && nFirst < 0; ++d)
        if (kFirstDigitParity[d] == nParity) nFirst = d;
    if (nFirst < 0) return false;
    digits[0] = nFirst;

    int nSum = 0;
    for (int i = 0; i <= kLastDigit; ++i) {
        if (digits[i] < 0 || digits[i] > 9) return false;
        nSum += digits[i] * (i % 2 == 0 ? 1 : 3);
    }
    if (nSum % 10 != 0) return false;

    EANCode result;
    for (int i = 0; i <= kDigitsPerHalf; ++i) result.left = result.left * 10 + digits[i];
    for (int i = kDigitsPerHalf + 1; i <= kLastDigit; ++i) result.right = result.right * 10 + digits[i];
    code = result;
    return true;
}

bool VoteLines(const bool (&bRead)[3], const EANCode (&codes)[3], EANCode& winner) {
    static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : kPairs) {
        if (bRead[pair[0]] && bRead[pair[1]] && codes[pair[0]] == codes[pair[1]]) {
            winner = codes[pair[0]];
            return true;
        }
    }
    return false;
}

}  // namespace ean
