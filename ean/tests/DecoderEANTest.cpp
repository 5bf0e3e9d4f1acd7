// The line-level stages of the EAN reader: runs from samples, the start guard,
// digits in both directions and colours, the check, the vote and the result text.

#include "ean/DecoderEAN.h"
#include "tools/testsupport/EANRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string TextOf(const EANCode& code) {
    char16_t szText[kEANTextLength];
    FormatEANText(code, szText);
    std::string str;
    for (const char16_t* p = szText; *p; ++p) str += static_cast<char>(*p);
    return str;
}

// How a test scan line is drawn: pixels per module, and what lies between the
// surround and the left quiet zone ('1' dark, '0' light, in modules).
struct LineStyle {
    float fModule = 3.0f;
    const char* pszLead = "";
    bool bBlurred = false;  // each pixel mixed with its neighbours, 1 : 2 : 1
};

// A scan line as the camera gives it: the code's label (quiet zones of 12 modules)
// on a mid-grey surround, each pixel the mean of the modules it covers, a little
// noise, each pixel repeated ten times as the line sampler does. A light-on-dark
// label is a dark label with light bars.
std::vector<std::uint8_t> LineOf(const std::string& strModules, bool bReversed, bool bInverted,
                                 const LineStyle& style = {}) {
    constexpr int kSamplesPerPixel = 10;
    constexpr int kSubSamples = 8;
    constexpr std::uint8_t kSurround = 140;
    const std::string strQuiet(12, '0');
    const std::string strSurround(20, 's');
    std::string strLine = strSurround + style.pszLead + strQuiet + strModules + strQuiet + strSurround;
    if (bReversed) std::reverse(strLine.begin(), strLine.end());
    auto Level = [&](char c) {
        const bool bDark = (c == '1') != bInverted;
        return c == 's' ? kSurround : bDark ? 30 : 220;
    };
    const int nPixels = static_cast<int>(static_cast<float>(strLine.size()) * style.fModule);
    std::vector<int> vPixels(nPixels);
    for (int p = 0; p < nPixels; ++p) {
        int nSum = 0;
        for (int k = 0; k < kSubSamples; ++k) {
            const float fAt = (static_cast<float>(p) + (k + 0.5f) / kSubSamples) / style.fModule;
            nSum += Level(strLine[std::min(static_cast<std::size_t>(fAt), strLine.size() - 1)]);
        }
        vPixels[p] = nSum / kSubSamples;
    }
    if (style.bBlurred) {
        const std::vector<int> vSharp = vPixels;
        for (int p = 1; p + 1 < nPixels; ++p) vPixels[p] = (vSharp[p - 1] + 2 * vSharp[p] + vSharp[p + 1]) / 4;
    }
    std::vector<std::uint8_t> vSamples;
    unsigned nSeed = 1;
    for (int nLevel : vPixels) {
        nSeed = nSeed * 1103515245u + 12345u;
        const int nNoise = static_cast<int>((nSeed >> 16) % 9) - 4;
        vSamples.insert(vSamples.end(), kSamplesPerPixel, static_cast<std::uint8_t>(nLevel + nNoise));
    }
    return vSamples;
}

TEST(EANLine, DigitsReadTheSameInEitherDirectionAndColour) {
    struct Case {
        const char* pszDigits;
        bool bReversed;
        bool bInverted;
        std::int32_t nLeft;
        std::int32_t nRight;
        const char* pszText;
    };
    static const Case s_cases[] = {
        {"1234567890128", false, false, 1234567, 890128, "1234567 890128"},
        {"1234567890128", true, false, 1234567, 890128, "1234567 890128"},
        {"1234567890128", false, true, 1234567, 890128, "1234567 890128"},
        {"1234567890128", true, true, 1234567, 890128, "1234567 890128"},
        // A UPC-A code: first digit 0, shown as its twelve digits, 6 + 6.
        {"0036000291452", false, false, 36000, 291452, "036000 291452"},
        {"0036000291452", true, true, 36000, 291452, "036000 291452"},
        // Every first digit, so every parity pattern of the left-hand group.
        {"5901234123457", false, false, 5901234, 123457, "5901234 123457"},
        {"4006381333931", true, false, 4006381, 333931, "4006381 333931"},
        {"9780201379624", false, false, 9780201, 379624, "9780201 379624"},
        {"2000000000008", true, false, 2000000, 8, "2000000 000008"},
        {"3141592653582", false, true, 3141592, 653582, "3141592 653582"},
        {"6999999999997", false, false, 6999999, 999997, "6999999 999997"},
        {"7777777777772", true, false, 7777777, 777772, "7777777 777772"},
        {"8888888888888", false, false, 8888888, 888888, "8888888 888888"},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(std::string(c.pszDigits) + (c.bReversed ? " reversed" : "") + (c.bInverted ? " inverted" : ""));
        EANCode code;
        ASSERT_TRUE(ean::DecodeLine(LineOf(EANModules(c.pszDigits), c.bReversed, c.bInverted), code));
        EXPECT_EQ(code.left, c.nLeft);
        EXPECT_EQ(code.right, c.nRight);
        EXPECT_EQ(TextOf(code), c.pszText);
    }
}

TEST(EANLine, CodesThatFailTheirChecksAreRefused) {
    // A wrong check digit, drawn as given.
    EANCode code{7, 7};
    EXPECT_FALSE(ean::DecodeLine(LineOf(EANModules("1234567890127"), false, false), code));
    EXPECT_EQ(code, (EANCode{7, 7}));

    struct Case {
        const char* pszName;
        std::int32_t digits[13];
        bool bValid;
    };
    // Entries 1..6 carry 10 + digit where the even set was read.
    static const Case s_cases[] = {
        {"parities of first digit 1", {0, 2, 3, 14, 5, 16, 17, 8, 9, 0, 1, 2, 8}, true},
        {"even first, no first digit has it", {0, 12, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 8}, false},
        {"all even", {0, 12, 13, 14, 15, 16, 17, 8, 9, 0, 1, 2, 8}, false},
        {"check digit off by one", {0, 2, 3, 14, 5, 16, 17, 8, 9, 0, 1, 2, 9}, false},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        std::int32_t digits[13];
        std::copy(std::begin(c.digits), std::end(c.digits), digits);
        EANCode result{1, 1};
        EXPECT_EQ(ean::CheckAndCompose(digits, result), c.bValid);
        EXPECT_EQ(result, c.bValid ? (EANCode{1234567, 890128}) : (EANCode{1, 1}));
    }
}

TEST(EANLine, TwoOfThreeLinesMustAgree) {
    const EANCode a{1234567, 890128};
    const EANCode b{4006381, 333931};
    const EANCode c{9780201, 379624};
    struct Case {
        const char* pszName;
        bool bRead[3];
        EANCode codes[3];
        bool bAccepted;
        EANCode winner;
    };
    const Case cases[] = {
        {"all agree", {true, true, true}, {a, a, a}, true, a},
        {"middle line misread", {true, true, true}, {b, a, a}, true, a},
        {"one tilted line misread", {true, true, true}, {a, b, a}, true, a},
        {"middle line lost", {false, true, true}, {b, a, a}, true, a},
        {"same code on a line that failed does not count", {true, false, true}, {a, a, b}, false, {}},
        {"all disagree", {true, true, true}, {a, b, c}, false, {}},
        {"only one line read", {false, true, false}, {a, a, a}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pszName);
        EANCode winner{5, 5};
        EXPECT_EQ(ean::VoteLines(k.bRead, k.codes, winner), k.bAccepted);
        EXPECT_EQ(winner, k.bAccepted ? k.winner : (EANCode{5, 5}));
    }
}

TEST(EANRuns, WeakExtremesCollapseIntoTheirMean) {
    struct Case {
        const char* pszName;
        std::vector<EANExtremum> vIn;
        std::vector<EANExtremum> vOut;
    };
    const Case cases[] = {
        {"a run of weak steps", {{10, 100}, {20, 110}, {30, 120}}, {{20, 110}}},
        {"31 apart merge", {{0, 100}, {6, 131}}, {{3, 115}}},
        {"32 apart stay", {{0, 100}, {6, 132}}, {{0, 100}, {6, 132}}},
        {"strong edges stay", {{0, 40}, {10, 200}, {20, 40}}, {{0, 40}, {10, 200}, {20, 40}}},
        {"weak pair between strong edges", {{0, 40}, {10, 200}, {14, 190}, {20, 40}}, {{0, 40}, {12, 195}, {20, 40}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<EANExtremum> v = c.vIn;
        ean::MergeExtrema(v);
        ASSERT_EQ(v.size(), c.vOut.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].position, c.vOut[i].position) << i;
            EXPECT_EQ(v[i].brightness, c.vOut[i].brightness) << i;
        }
    }
}

struct RunCase {
    const char* pszName;
    std::vector<std::uint8_t> vSamples;
    bool bResult;
    std::vector<EANRun> vRuns;
};

std::vector<std::uint8_t> Repeat(std::initializer_list<std::pair<int, std::uint8_t>> parts) {
    std::vector<std::uint8_t> v;
    for (auto [nCount, nValue] : parts) v.insert(v.end(), nCount, nValue);
    return v;
}

TEST(EANRuns, LinesAreSmoothedInsideTheirWindowOnly) {
    const RunCase cases[] = {
        {"20 samples are too few", Repeat({{20, 200}}), false, {}},
        // Only position 10 of a 21-sample line is smoothed: its dark sample becomes
        // 190 and the line stays one light run.
        {"21 samples", Repeat({{10, 200}, {1, 0}, {10, 200}}), true, {{0, 20, 255}}},
        // With one sample more, positions 10 and 11 are smoothed; the dark sample at
        // 11 keeps the line light as well, while a dark sample at the edge stays dark.
        {"dark edge sample is not smoothed", Repeat({{1, 0}, {21, 200}}), true, {{0, 1, 0}, {1, 20, 255}}},
        {"uniform light line", Repeat({{40, 200}}), true, {{0, 39, 255}}},
        {"black line", Repeat({{40, 0}}), true, {{0, 39, 0}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<EANRun> vRuns{{1, 2, 3}};
        EXPECT_EQ(ean::ExtractBarRuns(c.vSamples, vRuns), c.bResult);
        ASSERT_EQ(vRuns.size(), c.vRuns.size());
        for (std::size_t i = 0; i < vRuns.size(); ++i) {
            EXPECT_EQ(vRuns[i].start, c.vRuns[i].start) << i;
            EXPECT_EQ(vRuns[i].length, c.vRuns[i].length) << i;
            EXPECT_EQ(vRuns[i].colour, c.vRuns[i].colour) << i;
        }
    }
}

// A line read pixel by pixel: a dark bar from 10.3 to 14.8 pixels on a light
// ground, each pixel the mean of what it covers, with a little noise. Its edges are
// found between the pixels; noise below the contrast an edge needs adds none.
TEST(EANEdgeRuns, EdgesFallBetweenPixels) {
    constexpr float kBarStart = 10.3f;
    constexpr float kBarEnd = 14.8f;
    std::vector<std::uint8_t> vLine(40);
    unsigned nSeed = 3;
    for (int p = 0; p < 40; ++p) {
        const float fCovered = std::clamp(std::min(p + 1.0f, kBarEnd) - std::max(static_cast<float>(p), kBarStart), 0.0f, 1.0f);
        nSeed = nSeed * 1103515245u + 12345u;
        const int nNoise = static_cast<int>((nSeed >> 16) % 9) - 4;
        vLine[p] = static_cast<std::uint8_t>(220.0f - 180.0f * fCovered + static_cast<float>(nNoise));
    }
    struct Case {
        ean::EEdgePlacement ePlacement;
        float fTolerance;  // pixels
    };
    // Pixel k stands at k along the line: the bar starts at 10.3 - 0.5.
    static const Case s_cases[] = {{ean::EEdgePlacement::Halfway, 0.2f}, {ean::EEdgePlacement::Steepest, 0.5f}};
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.ePlacement == ean::EEdgePlacement::Halfway ? "halfway" : "steepest");
        EANLineBuffers buffers;
        ASSERT_TRUE(ean::ExtractEdgeRuns(vLine, c.ePlacement, buffers));
        ASSERT_EQ(buffers.vRuns.size(), 3u);
        const EANRun& bar = buffers.vRuns[1];
        EXPECT_EQ(bar.colour, 0);
        EXPECT_NEAR(bar.start / 10.0f, kBarStart - 0.5f, c.fTolerance);
        EXPECT_NEAR(bar.length / 10.0f, kBarEnd - kBarStart, 2.0f * c.fTolerance);
    }
    // Too short, and flat: no edge.
    EANLineBuffers buffers;
    EXPECT_FALSE(ean::ExtractEdgeRuns(std::vector<std::uint8_t>(7, 100), ean::EEdgePlacement::Halfway, buffers));
    ASSERT_TRUE(ean::ExtractEdgeRuns(std::vector<std::uint8_t>(40, 100), ean::EEdgePlacement::Halfway, buffers));
    EXPECT_TRUE(buffers.vRuns.empty());
}

// The extremes of a line read pixel by pixel, on lines of noise, of bars, and of
// flat tops and bottoms: they alternate, neighbours differ by more than the least
// contrast an edge needs, and each is the first pixel of the highest (lowest) grey
// between its neighbours, the line's ends beyond the first and last one.
TEST(EANEdgeRuns, ExtremesAlternateAndEachHoldsItsStretch) {
    auto Noisy = [](int nCount, int nSpread, unsigned nSeed) {
        std::vector<std::uint8_t> vLine(static_cast<std::size_t>(nCount));
        for (int k = 0; k < nCount; ++k) {
            nSeed = nSeed * 1103515245u + 12345u;
            const int nBars = (k / 5) % 2 == 0 ? 60 : 190;  // bars of five pixels
            const int nNoise = static_cast<int>((nSeed >> 16) % static_cast<unsigned>(2 * nSpread + 1)) - nSpread;
            vLine[k] = static_cast<std::uint8_t>(std::clamp(nBars + nNoise, 0, 255));
        }
        return vLine;
    };
    std::vector<std::uint8_t> vPlateaus;
    for (int k = 0; k < 120; ++k) vPlateaus.push_back((k / 7) % 3 == 0 ? 40 : (k / 7) % 3 == 1 ? 200 : 120);
    const struct {
        const char* pszName;
        std::vector<std::uint8_t> vLine;
    } cases[] = {
        {"bars", Noisy(300, 8, 5)},
        {"bars in strong noise", Noisy(300, 70, 7)},
        {"noise over a grey ground", [] {
             std::vector<std::uint8_t> vLine(400);
             unsigned nSeed = 11;
             for (std::uint8_t& v : vLine) {
                 nSeed = nSeed * 1103515245u + 12345u;
                 v = static_cast<std::uint8_t>(120 + static_cast<int>((nSeed >> 16) % 41) - 20);
             }
             return vLine;
         }()},
        {"flat tops and bottoms", vPlateaus},
    };
    constexpr int kLeastContrast = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        EANLineBuffers buffers;
        const int nCount = static_cast<int>(c.vLine.size());
        const int nExtrema = ean::FindLineEdges(c.vLine.data(), 1, nCount, buffers);
        const std::vector<EANExtremum>& vExtrema = buffers.vExtrema;
        ASSERT_EQ(nExtrema, static_cast<int>(vExtrema.size()));
        ASSERT_GE(nExtrema, 10);
        for (int e = 0; e < nExtrema; ++e) {
            SCOPED_TRACE(e);
            const int nFrom = e == 0 ? 0 : vExtrema[e - 1].position + 1;
            const int nTo = e + 1 == nExtrema ? nCount : vExtrema[e + 1].position;
            const bool bHigh = e + 1 < nExtrema ? vExtrema[e].brightness > vExtrema[e + 1].brightness
                                                : vExtrema[e].brightness > vExtrema[e - 1].brightness;
            if (e + 1 < nExtrema) {
                EXPECT_GT(std::abs(vExtrema[e].brightness - vExtrema[e + 1].brightness), kLeastContrast);
                if (e > 0) {
                    EXPECT_EQ(bHigh, vExtrema[e - 1].brightness < vExtrema[e].brightness);
                }
            }
            auto itBegin = c.vLine.begin() + nFrom;
            auto itEnd = c.vLine.begin() + nTo;
            const auto itFirst = bHigh ? std::max_element(itBegin, itEnd) : std::min_element(itBegin, itEnd);
            EXPECT_EQ(vExtrema[e].position, static_cast<int>(itFirst - c.vLine.begin()));
            EXPECT_EQ(vExtrema[e].brightness, *itFirst);
        }
    }
}

// Runs of alternating colour from a list of lengths, the first one light.
std::vector<EANRun> RunsOf(const std::vector<int>& vLengths) {
    std::vector<EANRun> vRuns;
    int nStart = 0;
    for (std::size_t i = 0; i < vLengths.size(); ++i) {
        vRuns.push_back({nStart, vLengths[i], static_cast<std::uint8_t>(i % 2 ? 0 : 255)});
        nStart += vLengths[i];
    }
    return vRuns;
}

TEST(EANRuns, StartGuardNeedsAQuietZoneAndEnoughRuns) {
    std::vector<int> vLengths(40, 10);
    // A guard-like triple at run 0 has no run before it and is never taken.
    EXPECT_EQ(ean::FindStartGuard(RunsOf(vLengths)), -1);
    vLengths[4] = 31;  // quiet zone before runs 5..7
    EXPECT_EQ(ean::FindStartGuard(RunsOf(vLengths)), 5);
    vLengths[4] = 30;  // not longer than three guard bars
    EXPECT_EQ(ean::FindStartGuard(RunsOf(vLengths)), -1);
    vLengths[4] = 31;
    vLengths.resize(29);  // too few runs for a code
    EXPECT_EQ(ean::FindStartGuard(RunsOf(vLengths)), -1);
}

TEST(EANRuns, RunsTooShortForTheGroupsAndGuardsAreRefused) {
    std::vector<EANRun> vRuns;
    ASSERT_TRUE(ean::ExtractBarRuns(LineOf(EANModules("1234567890128"), false, false), vRuns));
    const int nGuard = ean::FindStartGuard(vRuns);
    ASSERT_GT(nGuard, 0);
    std::int32_t digits[13] = {};
    // The end guard must be whole: its last bar is run nGuard + 58.
    for (int nCut : {nGuard + 58, nGuard + 57, nGuard + 56, nGuard + 40, nGuard + 3, 0}) {
        SCOPED_TRACE(nCut);
        std::vector<EANRun> vShort(vRuns.begin(), vRuns.begin() + nCut);
        EXPECT_FALSE(ean::ReadDigits(vShort, nGuard, digits));
    }
    std::vector<EANRun> vJustEnough(vRuns.begin(), vRuns.begin() + nGuard + 59);
    EXPECT_TRUE(ean::ReadDigits(vJustEnough, nGuard, digits));
}

}  // namespace

// Lines the written reading loses, and the framed reading recovers: a stray mark in
// front of the quiet zone that passes for a start guard, and modules so small that
// the usual smoothing merges single-module elements.
TEST(EANFramedReading, RecoversWhatTheWrittenReadingLoses) {
    struct Case {
        const char* pszName;
        LineStyle style;
        bool bReversed;
        bool bInverted;
    };
    static const Case s_cases[] = {
        {"stray mark before the quiet zone", {3.0f, "11000", false}, false, false},
        {"stray mark, blurred", {3.0f, "11000", true}, false, false},
        {"modules of 1.5 pixels", {1.5f, "", false}, false, false},
        {"modules of 1.5 pixels, reversed and light on dark", {1.5f, "", false}, true, true},
        {"modules of 1.7 pixels, reversed", {1.7f, "", false}, true, false},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<std::uint8_t> vLine = LineOf(EANModules("4006381333931"), c.bReversed, c.bInverted, c.style);
        EANCode code;
        EXPECT_FALSE(ean::DecodeLine(vLine, code) && code == (EANCode{4006381, 333931}));
        code = {};
        EXPECT_TRUE(ean::ReadFramedLine(vLine, code));
        EXPECT_EQ(code, (EANCode{4006381, 333931}));
        // A voting line is read the framed way only when its unsmoothed runs
        // could hold a symbol; these lines must pass that gate.
        EANLineBuffers buffers;
        EXPECT_TRUE(ean::CutsSymbolRuns(vLine, buffers));
        // Half a symbol never does.
        const std::vector<std::uint8_t> vHalf(vLine.begin(), vLine.begin() + static_cast<std::ptrdiff_t>(vLine.size() / 2));
        EXPECT_FALSE(ean::CutsSymbolRuns(vHalf, buffers));
    }
}

// The framed reading takes a start guard only inside a whole symbol frame.
TEST(EANFramedReading, FrameNeedsQuietZonesGuardsAndSevenModuleGroups) {
    std::vector<EANRun> vRuns;
    ASSERT_TRUE(ean::ExtractBarRuns(LineOf(EANModules("5901234123457"), false, false), vRuns));
    const int nGuard = ean::FindFramedGuard(vRuns, 1);
    ASSERT_GT(nGuard, 0);
    constexpr int kModule = 30;  // samples: 3 pixels of 10 samples
    struct Case {
        const char* pszName;
        int nRun;  // offset from the guard
        int nLength;
        bool bFound;
    };
    static const Case s_cases[] = {
        {"intact", 0, 0, true},
        {"quiet zone before of four modules", -1, 4 * kModule, false},
        {"quiet zone behind of four modules", 59, 4 * kModule, false},
        {"start guard space of two and a half modules", 1, 5 * kModule / 2, false},
        {"centre guard bar of two modules", 28, 2 * kModule, false},
        {"end guard bar of two modules", 58, 2 * kModule, false},
        {"first group two modules too wide", 3, 3 * kModule, false},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<EANRun> vChanged = vRuns;
        if (c.nLength > 0) {
            // Widening one run of the first digit: add to its length, not set it.
            const int nLength = c.nRun == 3 ? vChanged[nGuard + 3].length + 2 * kModule : c.nLength;
            vChanged[nGuard + c.nRun].length = nLength;
        }
        EXPECT_EQ(ean::FindFramedGuard(vChanged, 1), c.bFound ? nGuard : -1);
        EXPECT_EQ(ean::FindFramedGuard(vChanged, nGuard + 1), -1);
    }
}

TEST(EANFramedReading, GroupsMatchOnTheirOwnScaleOrNotAtAll) {
    struct Case {
        const char* pszName;
        std::vector<int> vLengths;  // in reading order; colours alternate
        bool bStartsLight;
        bool bBackward;
        bool bLeft;
        int nPattern;
    };
    static const Case s_cases[] = {
        {"odd 0 on the left", {30, 20, 10, 10}, true, false, true, 0},
        {"even 0 on the left", {10, 10, 20, 30}, true, false, true, 10},
        {"any scale", {36, 12, 12, 24}, true, false, true, 9},
        {"read backward", {10, 10, 20, 30}, true, true, true, 10},
        {"right-hand 0", {30, 20, 10, 10}, false, false, false, 0},
        {"even set not on the right", {10, 10, 20, 30}, false, false, false, -1},
        {"left digit must start with a space", {30, 20, 10, 10}, false, false, true, -1},
        {"halfway between 0 and 9", {30, 15, 15, 10}, true, false, true, -1},
        {"far from every pattern", {25, 10, 25, 10}, true, false, true, -1},
        {"no length", {0, 0, 0, 0}, true, false, true, -1},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        // Stored in line order: a backward reading starts at the last run.
        std::vector<EANRun> vGroup;
        for (std::size_t k = 0; k < c.vLengths.size(); ++k) {
            const bool bLight = (k % 2 == 0) == c.bStartsLight;
            vGroup.push_back({0, c.vLengths[k], static_cast<std::uint8_t>(bLight ? 255 : 0)});
        }
        if (c.bBackward) std::reverse(vGroup.begin(), vGroup.end());
        const EANRun* pFirst = c.bBackward ? &vGroup[3] : &vGroup[0];
        EXPECT_EQ(ean::MatchScaledDigit(pFirst, c.bBackward ? -1 : 1, c.bLeft), c.nPattern);
    }
}

TEST(EANFramedReading, InterpolatedLinesPutEdgesBetweenPixels) {
    // Columns 0, 100, 200, ... on a 8 x 8 frame; a horizontal line through (3, 4).
    std::vector<std::uint8_t> vFrame(64);
    for (int i = 0; i < 64; ++i) vFrame[i] = static_cast<std::uint8_t>((i % 8) * 30);
    CDecoderEAN decoder;
    ASSERT_TRUE(decoder.Allocate(8, 8));
    decoder.m_nCenterX = 3;
    decoder.m_nCenterY = 4;
    decoder.m_fAngle = 1.57079637f;
    std::vector<std::uint8_t> vNearest;
    std::vector<std::uint8_t> vBetween;
    decoder.SampleLine(vFrame.data(), 0.0f, ELineSampling::Nearest, vNearest);
    decoder.SampleLine(vFrame.data(), 0.0f, ELineSampling::Between, vBetween);
    ASSERT_EQ(vNearest.size(), vBetween.size());
    // The same points: pixel 3 starts where the centre is; a quarter pixel on, the
    // nearest value is still 90 while the interpolated one has not yet reached it.
    const auto itCentre = std::find(vNearest.begin(), vNearest.end(), 90);
    ASSERT_NE(itCentre, vNearest.end());
    const std::size_t nCentre = static_cast<std::size_t>(itCentre - vNearest.begin());
    EXPECT_EQ(vNearest[nCentre + 2], 90);
    EXPECT_GT(vBetween[nCentre + 2], 75);
    EXPECT_LT(vBetween[nCentre + 2], 90);
    // At a pixel centre both agree.
    EXPECT_EQ(vBetween[nCentre + 5], 90);
    // Stepping by a tenth of a pixel, interpolated values never fall back.
    for (std::size_t k = 1; k < vBetween.size(); ++k) EXPECT_GE(vBetween[k], vBetween[k - 1]) << k;
}

TEST(EANFramedReading, EnvelopeThresholdKeepsNarrowElementsNarrow) {
    // Wide light and dark elements at full contrast around a blurred single-module
    // bar that only reaches 110: halfway between its own neighbours (110, 220) it
    // is measured too wide; halfway of the envelope (30, 220) it is not.
    const std::vector<std::uint8_t> vLine = Repeat({{60, 220}, {60, 30}, {60, 220}, {4, 180}, {12, 140}, {12, 110},
                                                    {12, 140}, {4, 180}, {60, 220}, {60, 30}, {60, 220}});
    auto NarrowBar = [&](int nEnvelope) {
        EANLineBuffers buffers;
        EXPECT_TRUE(ean::ExtractBarRuns(vLine, {2, nEnvelope}, buffers));
        return buffers.vRuns.size() == 7 ? buffers.vRuns[3].length : -1;
    };
    const int nOwn = NarrowBar(0);
    const int nEnvelope = NarrowBar(2);
    EXPECT_GT(nOwn, 0);
    EXPECT_GT(nEnvelope, 0);
    EXPECT_LT(nEnvelope, nOwn);
}

// Runs of a code drawn with each element of m modules given the length
// nLengths[m], behind and before quiet zones of ten modules; the first run light.
std::vector<EANRun> CompressedRuns(const std::string& strModules, const int (&nLengths)[5]) {
    std::vector<int> vLengths{10 * nLengths[1]};
    for (std::size_t i = 0; i < strModules.size();) {
        std::size_t j = i;
        while (j < strModules.size() && strModules[j] == strModules[i]) ++j;
        vLengths.push_back(nLengths[j - i]);
        i = j;
    }
    vLengths.push_back(10 * nLengths[1]);
    return RunsOf(vLengths);
}

TEST(EANFramedReading, WidthsLearntFromClearGroupsReadTheUnclearOnes) {
    struct Case {
        const char* pszName;
        int nLengths[5];  // samples for an element of 1..4 modules
        bool bRead;
    };
    static const Case s_cases[] = {
        // Blur at small modules: single modules come out wide, wide ones narrow.
        {"single modules a fifth too wide, triple ones a fifth too narrow", {0, 12, 20, 24, 36}, true},
        // Too far from the nominal widths for most groups: nothing to learn from.
        {"single modules as wide as double ones", {0, 20, 20, 27, 33}, false},
    };
    const std::string strModules = EANModules("4006381333931");
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<EANRun> vRuns = CompressedRuns(strModules, c.nLengths);
        ASSERT_EQ(ean::FindFramedGuard(vRuns, 1), 1);
        // Some groups alone do not match clearly.
        int nUnclear = 0;
        for (int nGroup = 0; nGroup < 12; ++nGroup) {
            const int nFirst = 1 + (nGroup < 6 ? 3 + 4 * nGroup : 32 + 4 * (nGroup - 6));
            nUnclear += ean::MatchScaledDigit(&vRuns[nFirst], 1, nGroup < 6) < 0;
        }
        EXPECT_GT(nUnclear, 0);
        std::int32_t digits[13] = {};
        EANCode code;
        const bool bRead = ean::ReadFramedDigits(vRuns, 1, false, ean::EClarity::Clear, digits) != ean::EClarity::None &&
                           ean::CheckAndCompose(digits, code);
        EXPECT_EQ(bRead, c.bRead);
        EXPECT_EQ(code, c.bRead ? (EANCode{4006381, 333931}) : EANCode{});
    }
}

// Runs of a code as a camera may show them: the module width growing along the
// symbol by fGrowth of itself (perspective), every bar wider by fSpread modules and
// every space narrower alike (ink spread), and every width pulled toward the mean
// element width 1.75 by the share fBlur of its distance from it.
std::vector<EANRun> DistortedRuns(const std::string& strModules, float fGrowth, float fSpread, float fBlur) {
    constexpr float kModule = 20.0f;  // samples
    std::vector<int> vLengths{static_cast<int>(10 * kModule)};
    float fAt = 0.0f;  // modules from the first bar
    for (std::size_t i = 0; i < strModules.size();) {
        std::size_t j = i;
        while (j < strModules.size() && strModules[j] == strModules[i]) ++j;
        const float fWidth = static_cast<float>(j - i);
        const bool bBar = strModules[i] == '1';
        const float fSeen = 1.75f + (fWidth - 1.75f) * (1.0f - fBlur) + (bBar ? fSpread : -fSpread);
        const float fModule = kModule * (1.0f + fGrowth * (fAt + 0.5f * fWidth) / 95.0f);
        vLengths.push_back(static_cast<int>(fSeen * fModule + 0.5f));
        fAt += fWidth;
        i = j;
    }
    vLengths.push_back(static_cast<int>(10 * kModule * (1.0f + fGrowth)));
    return RunsOf(vLengths);
}

TEST(EANFramedReading, FramesFollowPerspectiveAndDigitsInkSpreadAndBlur) {
    struct Case {
        const char* pszName;
        float fGrowth;
        float fSpread;
        float fBlur;
    };
    // Each needs the module fitted along the frame or the expected widths that blur
    // and ink spread give; none reads against one module and the nominal widths.
    static const Case s_cases[] = {
        {"module 1.8 times as wide at the end", 0.8f, 0.0f, 0.0f},
        {"widths pulled 0.3 of the way to the mean", 0.0f, 0.0f, 0.3f},
        {"bars 0.25 module thinner, widths pulled 0.3", 0.0f, -0.25f, 0.3f},
        {"bars 0.3 module wider, widths pulled 0.3", 0.0f, 0.3f, 0.3f},
        {"module 1.6 times as wide at the end, bars 0.3 module thinner, widths pulled 0.2", 0.6f, -0.3f, 0.2f},
    };
    const std::string strModules = EANModules("4006381333931");
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<EANRun> vRuns = DistortedRuns(strModules, c.fGrowth, c.fSpread, c.fBlur);
        ASSERT_EQ(ean::FindFramedGuard(vRuns, 1), 1);
        EANCode code;
        EXPECT_NE(ean::ReadFramedRuns(vRuns, ean::EClarity::Plain, code), ean::EClarity::None);
        EXPECT_EQ(code, (EANCode{4006381, 333931}));
    }
    // Beyond what the guards and the fitted module allow: nothing.
    std::vector<EANRun> vFar = DistortedRuns(strModules, 1.5f, 0.0f, 0.0f);
    EXPECT_EQ(ean::FindFramedGuard(vFar, 1), -1);
}

namespace {

// Runs of a code on a folded or wrinkled pack: each digit group drawn at its own
// module width (kModule times its factor), each guard at the mean of the groups
// beside it, with quiet zones of ten modules.
std::vector<EANRun> FoldedRuns(const std::string& strModules, const float (&fFactors)[12], bool bInverted = false) {
    constexpr float kModule = 30.0f;  // samples
    auto FactorAt = [&](int nModule) {
        if (nModule < 3) return fFactors[0];
        if (nModule >= 92) return fFactors[11];
        if (nModule >= 45 && nModule < 50) return (fFactors[5] + fFactors[6]) / 2.0f;
        const int nGroup = nModule < 45 ? (nModule - 3) / 7 : 6 + (nModule - 50) / 7;
        return fFactors[nGroup];
    };
    std::vector<int> vLengths{static_cast<int>(10 * kModule * fFactors[0])};
    for (std::size_t i = 0; i < strModules.size();) {
        std::size_t j = i;
        float fLength = 0.0f;
        while (j < strModules.size() && strModules[j] == strModules[i]) fLength += kModule * FactorAt(static_cast<int>(j++));
        vLengths.push_back(static_cast<int>(fLength + 0.5f));
        i = j;
    }
    vLengths.push_back(static_cast<int>(10 * kModule * fFactors[11]));
    std::vector<EANRun> vRuns = RunsOf(vLengths);
    if (bInverted) ean::TurnOver(vRuns);
    return vRuns;
}

constexpr float kFolds[12] = {1.2f, 0.75f, 1.3f, 0.8f, 1.25f, 0.7f, 1.3f, 0.8f, 0.65f, 1.2f, 0.9f, 1.35f};

}  // namespace

// A pack folded so that neighbouring digits differ by half their width fits no
// symbol frame; read group by group, every way round, it gives its code.
TEST(EANUnevenReading, FoldedPacksReadGroupByGroup) {
    const std::string strModules = EANModules("4006381333931");
    for (bool bReversed : {false, true}) {
        for (bool bInverted : {false, true}) {
            SCOPED_TRACE(std::string(bReversed ? "reversed" : "forward") + (bInverted ? ", light on dark" : ""));
            std::vector<EANRun> vRuns = FoldedRuns(strModules, kFolds, bInverted);
            if (bReversed) std::reverse(vRuns.begin(), vRuns.end());
            EANCode code;
            std::vector<EANRun> vFramed = vRuns;
            EXPECT_EQ(ean::ReadFramedRuns(vFramed, ean::EClarity::Plain, code), ean::EClarity::None);
            ASSERT_TRUE(ean::ReadUnevenRuns(vRuns, code));
            EXPECT_EQ(code, (EANCode{4006381, 333931}));
        }
    }
}

// What keeps texture and misreadings out: the check digit, quiet zones, guards that
// fit the groups beside them, and every group matching clearly.
TEST(EANUnevenReading, ChecksStillHold) {
    constexpr int kModule = 30;
    struct Case {
        const char* pszName;
        const char* pszDigits;
        int nRun;     // run index to change (0: none); run 1 is the first bar
        int nLength;  // its new length
    };
    static const Case s_cases[] = {
        {"intact", "4006381333931", 0, 0},
        {"wrong check digit", "4006381333932", 0, 0},
        {"quiet zone before of four modules", "4006381333931", 0, 4 * kModule},
        {"centre guard bar of two and a half modules", "4006381333931", 29, 5 * kModule / 2},
        {"end guard space of two of its modules", "4006381333931", 58, 2 * kModule * 135 / 100},
        {"a group halfway between two patterns", "4006381333931", 5, 0},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<EANRun> vRuns = FoldedRuns(EANModules(c.pszDigits), kFolds);
        if (c.nRun == 5) {
            // The first group's second and third runs (4 and 5) shared half and half.
            const int nSum = vRuns[4].length + vRuns[5].length;
            vRuns[4].length = nSum / 2;
            vRuns[5].length = nSum - nSum / 2;
        } else if (c.nLength > 0) {
            vRuns[c.nRun].length = c.nLength;
        }
        EANCode code;
        const bool bIntact = c.nRun == 0 && c.nLength == 0 && std::string(c.pszDigits) == "4006381333931";
        EXPECT_EQ(ean::ReadUnevenRuns(vRuns, code), bIntact);
    }
}
