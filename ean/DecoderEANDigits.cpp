// Digits: three scan lines through the bar field, each read from its start guard
// in whichever direction the code lies along it, and a two-of-three vote.

#include "ean/DecoderEAN.h"

#include "ean/EANPatterns.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Fewer runs than this cannot hold a start guard and the digits behind it.
constexpr std::size_t kMinGuardRuns = 30;

// Runs that the reading needs behind the first guard bar: start guard (3), twelve
// digit groups of 4, the centre guard (5); the end guard must at least begin.
constexpr int kRunsAfterGuard = 56;

// The run before the start guard is a quiet zone when it is longer than this many
// guard bars.
constexpr std::int32_t kQuietZoneRatio = 3;

// Digits per half of the code, and the runs of the centre guard between the halves.
constexpr int kDigitsPerHalf = 6;
constexpr int kRunsPerDigit = 4;
constexpr int kCentreGuardRuns = 5;
constexpr int kLastDigit = 12;

constexpr std::uint8_t kLight = 255;

// Index of a run's colour in the width model: 0 bars, 1 spaces.
int ColourIndex(const EANRun& run) { return run.colour == kLight ? 1 : 0; }

// Whether three runs have a module width within 1.5 of one third of their total:
// 2 |total - 3 length| <= 3 total for each of them.
bool FitsGuard(const EANRun* pRuns) {
    const long long nTotal = static_cast<long long>(pRuns[0].length) + pRuns[1].length + pRuns[2].length;
    for (int k = 0; k < 3; ++k)
        if (2 * std::llabs(nTotal - 3LL * pRuns[k].length) > 3 * nTotal) return false;
    return true;
}

}  // namespace

bool CDecoderEAN::DecodeRegion(const std::uint8_t* pFrame) {
    std::vector<std::uint8_t>(&vLines)[3] = m_vLines;
    SampleLine(pFrame, 0.0f, vLines[0]);
    if (vLines[0].empty()) return false;

    // The tilted lines lie half the bars' smaller reach off the middle line at the
    // ends of the middle line; L x 0.05 is half its length in pixels.
    const long long nPos = std::llabs(m_nExtentPos);
    const long long nNeg = std::llabs(m_nExtentNeg);
    const float fExtent = static_cast<float>(nPos < nNeg ? nPos : nNeg);
    const float fLength = static_cast<float>(vLines[0].size());
    const float fTilt = static_cast<float>(std::atan(static_cast<double>((fExtent * 0.5f) / (fLength * 0.05f))));
    SampleLine(pFrame, fTilt, vLines[1]);
    SampleLine(pFrame, -fTilt, vLines[2]);

    EANCode codes[3];
    bool bRead[3];
    for (int k = 0; k < 3; ++k) bRead[k] = DecodeLine(vLines[k], codes[k], m_LineBuffers);
    if (VoteLines(bRead, codes, m_Code)) return true;

    // No two lines agree: read every line a second way and vote again. The second
    // reading takes a code only inside a complete symbol frame with every group
    // matched clearly, so where it reads, its code replaces the first one (a wrong
    // start guard can give a code that passes the check digit by chance); a line
    // it cannot read keeps its first code. Two lines must still give the code.
    // Where the pixel values along a line give no code but enough runs for one,
    // the same line is read between pixel centres, and then as a band of
    // parallel lines.
    const float fOffsets[3] = {0.0f, fTilt, -fTilt};
    bool bAnyCouldHold = false;
    for (int k = 0; k < 3; ++k) {
        if (!CutsSymbolRuns(vLines[k], m_LineBuffers)) continue;
        EANCode retried;
        bool bCouldHold = false;
        const bool bRetried = ReadLineAgain(pFrame, fOffsets[k], &vLines[k], retried, &bCouldHold);
        bAnyCouldHold = bAnyCouldHold || bCouldHold;
        if (!bRetried) continue;
        codes[k] = retried;
        bRead[k] = true;
    }
    if (VoteLines(bRead, codes, m_Code)) return true;
    // Lines through a field where no voting line, however cut, shows runs enough
    // for a symbol hold none: the extra lines would cost without a chance.
    if (!bAnyCouldHold) return false;

    // Still no pair: two more lines, halfway between the middle line and each
    // tilted one, where the bars may be cleaner (a glare, a crease or a label
    // edge crossing the first lines). As above, the second reading's code comes
    // first. Each must agree with one of the lines before or with the other extra
    // line, so a code still needs two lines.
    bool bExtraRead = false;
    EANCode previous;
    for (float fExtra : {0.5f * fTilt, -0.5f * fTilt}) {
        EANCode extra;
        SampleLine(pFrame, fExtra, m_vExtraLine);
        if (!ReadLineAgain(pFrame, fExtra, &m_vExtraLine, extra) && !DecodeLine(m_vExtraLine, extra, m_LineBuffers))
            continue;
        if (bExtraRead && previous == extra) {
            m_Code = extra;
            return true;
        }
        bExtraRead = true;
        previous = extra;
        for (int k = 0; k < 3; ++k) {
            if (bRead[k] && codes[k] == extra) {
                m_Code = extra;
                return true;
            }
        }
    }
    return false;
}

// The second reading of one line: its pixel values, and where they give no code
// but enough runs for one, the same line between pixel centres and then as a band
// of parallel lines.
bool CDecoderEAN::ReadLineAgain(const std::uint8_t* pFrame, float fOffset, const std::vector<std::uint8_t>* pSamples,
                                EANCode& code, bool* pCouldHold) {
    bool bCouldHold = false;
    if (pCouldHold != nullptr) *pCouldHold = false;
    if (RetryLine(*pSamples, code, m_LineBuffers, &bCouldHold)) return true;
    if (pCouldHold != nullptr) *pCouldHold = bCouldHold;
    for (ELineSampling eSampling : {ELineSampling::Between, ELineSampling::Band}) {
        if (!bCouldHold) return false;
        SampleLine(pFrame, fOffset, eSampling, m_vResampled);
        if (RetryLine(m_vResampled, code, m_LineBuffers)) return true;
    }
    return false;
}

bool CDecoderEAN::VoteLines(const bool (&bRead)[3], const EANCode (&codes)[3], EANCode& winner) {
    static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : kPairs) {
        if (bRead[pair[0]] && bRead[pair[1]] && codes[pair[0]] == codes[pair[1]]) {
            winner = codes[pair[0]];
            return true;
        }
    }
    return false;
}

bool CDecoderEAN::DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    EANLineBuffers buffers;
    return DecodeLine(vSamples, code, buffers);
}

bool CDecoderEAN::DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers) {
    std::vector<EANRun>& vRuns = buffers.vRuns;
    if (!ExtractBarRuns(vSamples, vRuns, buffers)) return false;
    const int nGuard = FindStartGuard(vRuns);
    if (nGuard < 0) return false;
    // Light guard bars: a light-on-dark code. Turning every run over lets the rest
    // read it like a dark-on-light one.
    if (vRuns[nGuard].colour == kLight)
        for (EANRun& run : vRuns) run.colour = static_cast<std::uint8_t>(kLight - run.colour);
    std::int32_t digits[13] = {};
    if (!ReadDigits(vRuns, nGuard, digits)) return false;
    return CheckAndCompose(digits, code);
}

int CDecoderEAN::FindStartGuard(const std::vector<EANRun>& vRuns) {
    if (vRuns.size() < kMinGuardRuns) return -1;
    const int nRuns = static_cast<int>(vRuns.size());
    for (int i = 1; i < nRuns - 8; ++i) {
        if (!FitsGuard(&vRuns[i])) continue;
        if (vRuns[i - 1].length > static_cast<long long>(kQuietZoneRatio) * vRuns[i].length) return i;
    }
    return -1;
}

bool CDecoderEAN::ReadDigits(const std::vector<EANRun>& vRuns, int nGuard, std::int32_t (&digits)[13]) {
    if (nGuard < 0 || static_cast<long long>(vRuns.size()) <= static_cast<long long>(nGuard) + kRunsAfterGuard)
        return false;

    // The start guard's bars and space are one module wide each.
    EANWidthModel model;
    const float fSpace = static_cast<float>(vRuns[nGuard + 1].length);
    const float fBar = static_cast<float>(vRuns[nGuard].length + vRuns[nGuard + 2].length) * 0.5f;
    for (int m = 1; m <= 4; ++m) {
        model.m_fWidth[1][m] = static_cast<float>(m) * fSpace;
        model.m_nCount[1][m] = 1;
        model.m_fWidth[0][m] = static_cast<float>(m) * fBar;
        model.m_nCount[0][m] = 2;
    }

    // Read forward first. A first group with even parity is the last digit seen
    // from behind (no first digit gives the second digit even parity): read the
    // same runs again, reversed, as digit 12 and go on backward.
    int nStep = 1;
    int i = 1;
    int nPos = nGuard + 3;
    while (i >= 1 && i <= kLastDigit) {
        const EANRun* pGroup = &vRuns[nStep > 0 ? nPos : nPos + kRunsPerDigit - 1];
        bool bOdd = true;
        const int nPattern = MatchDigit(pGroup, nStep, model, &bOdd);
        if (i == 1 && nStep > 0 && !bOdd) {
            nStep = -1;
            i = kLastDigit;
            continue;
        }
        digits[i] = nPattern;
        nPos += kRunsPerDigit;
        const int nLastBeforeCentre = nStep > 0 ? kDigitsPerHalf : kDigitsPerHalf + 1;
        if (i == nLastBeforeCentre) nPos += kCentreGuardRuns;
        i += nStep;
    }
    return true;
}

int CDecoderEAN::MatchDigit(const EANRun* pGroup, int nStep, EANWidthModel& model, bool* pOdd) {
    int nBest = 0;
    int nBestDistance = INT_MAX;
    for (int d = 0; d < 10; ++d) {
        const int nDistance = PatternDistance(pGroup, nStep, model, ean::kOddPatterns[d]);
        if (nDistance < nBestDistance) {
            nBestDistance = nDistance;
            nBest = d;
        }
    }
    // Only a group that starts with a space can be a left-hand digit, the only
    // place where the even set appears.
    if (pGroup[0].colour == kLight) {
        for (int d = 0; d < 10; ++d) {
            const int nDistance = PatternDistance(pGroup, nStep, model, ean::kEvenPatterns[d]);
            if (nDistance < nBestDistance) {
                nBestDistance = nDistance;
                nBest = 10 + d;
            }
        }
    }
    *pOdd = nBest < 10;

    // Later groups are scored against widths that include this one.
    const std::uint8_t* pPattern = nBest < 10 ? ean::kOddPatterns[nBest] : ean::kEvenPatterns[nBest - 10];
    for (int k = 0; k < kRunsPerDigit; ++k) {
        const EANRun& run = pGroup[k * nStep];
        const int m = pPattern[k];
        const int c = ColourIndex(run);
        const float fCount = static_cast<float>(model.m_nCount[c][m]);
        model.m_fWidth[c][m] = (model.m_fWidth[c][m] * fCount + static_cast<float>(run.length)) / (fCount + 1.0f);
        ++model.m_nCount[c][m];
    }
    return nBest;
}

int CDecoderEAN::PatternDistance(const EANRun* pGroup, int nStep, const EANWidthModel& model,
                                 const std::uint8_t* pPattern) {
    int nDistance = 0;
    for (int k = 0; k < kRunsPerDigit; ++k) {
        const EANRun& run = pGroup[k * nStep];
        const int m = pPattern[k];
        const float fModule = model.m_fWidth[ColourIndex(run)][m] / static_cast<float>(m);
        const int nModules = static_cast<int>(static_cast<float>(run.length) / fModule + 0.5f);
        nDistance += std::abs(nModules - m);
    }
    return nDistance;
}

bool CDecoderEAN::CheckAndCompose(std::int32_t (&digits)[13], EANCode& code) {
    // The parities of the left-hand group encode the first digit.
    int nParity = 0;
    for (int i = 1; i <= kDigitsPerHalf; ++i) {
        if (digits[i] >= 10) {
            digits[i] -= 10;
            nParity |= 1 << (kDigitsPerHalf - i);
        }
    }
    int nFirst = -1;
    for (int d = 0; d < 10 && nFirst < 0; ++d)
        if (ean::kFirstDigitParity[d] == nParity) nFirst = d;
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
