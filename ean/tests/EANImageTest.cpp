// The EAN reader on whole frames: codes drawn at test time at several positions,
// sizes and angles, the repeat gate, and frames that must be refused safely.

#include "ean/DecoderEAN.h"
#include "tools/testsupport/EANRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct FrameCase {
    const char* pszName;
    const char* pszDigits;
    int nWidth;
    int nHeight;
    float fModule;
    float fAngle;
    bool bInverted;
    EANCode code;
};

// Runs the localisation steps on a drawn frame, so a test can look at one step after
// them. False when the decoder refuses the frame size.
bool LocateDrawnCode(CDecoderEAN& decoder, const std::vector<std::uint8_t>& vFrame,
                     const CEANRenderOptions& options) {
    if (!decoder.Allocate(options.m_nWidth, options.m_nHeight)) return false;
    decoder.ComputeGradients(vFrame.data());
    decoder.ScoreCells();
    decoder.SelectCells();
    decoder.LocateRegion();
    return true;
}

TEST(EANScan, ReadsCodesAtAnyPositionAndAngle) {
    static const FrameCase s_cases[] = {
        {"upright", "1234567890128", 320, 240, 2.0f, 0.0f, false, {1234567, 890128}},
        {"upside down", "1234567890128", 320, 240, 2.0f, 180.0f, false, {1234567, 890128}},
        {"tilted", "5901234123457", 320, 240, 2.8f, 12.0f, false, {5901234, 123457}},
        {"steep", "4006381333931", 320, 240, 2.2f, 80.0f, false, {4006381, 333931}},
        {"steep the other way", "4006381333931", 320, 240, 2.2f, 100.0f, false, {4006381, 333931}},
        {"diagonal", "9780201379624", 640, 480, 3.0f, 135.0f, false, {9780201, 379624}},
        {"UPC-A", "0036000291452", 640, 480, 3.5f, -20.0f, false, {36000, 291452}},
        {"light on dark", "1234567890128", 320, 240, 2.5f, 5.0f, true, {1234567, 890128}},
    };
    for (const FrameCase& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        CEANRenderOptions options;
        options.m_nWidth = c.nWidth;
        options.m_nHeight = c.nHeight;
        options.m_fModule = c.fModule;
        options.m_fAngle = c.fAngle;
        options.m_fBarHeight = 25.0f * c.fModule;
        options.m_bInverted = c.bInverted;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules(c.pszDigits), options);
        CDecoderEAN decoder;
        EXPECT_TRUE(decoder.Scan(vFrame.data(), c.nWidth, c.nHeight));
        EXPECT_EQ(decoder.m_Code, c.code);
    }
}

// A code whose check digit or parity pattern is wrong gives nothing, wherever and
// however it is drawn, while the same code with them right reads: the lines of one
// frame must not agree on digits that are not there.
TEST(EANScan, CodesFailingTheirChecksGiveNothing) {
    struct Code {
        const char* pszName;
        std::string strValid;  // the modules of the code as it should be
        std::string strBroken;
    };
    const Code codes[] = {
        {"EAN-13 check digit", EANModules("1234567890128"), EANModules("1234567890123")},
        {"UPC-A check digit", EANModules("0036000291452"), EANModules("0036000291453")},
        {"parities no first digit has, even first", EANModules("1234567890128"),
         EANModulesWithParity("1234567890128", "EOOOOO")},
        {"parities no first digit has, odd first", EANModules("5901234123457"),
         EANModulesWithParity("5901234123457", "OEEEEE")},
    };
    struct Drawing {
        float fModule;
        float fAngle;
        int nWidth;
        int nHeight;
    };
    static const Drawing s_drawings[] = {
        {2.0f, 0.0f, 320, 240}, {2.0f, 4.0f, 320, 240},  {2.0f, 180.0f, 320, 240}, {1.8f, 30.0f, 320, 240},
        {2.0f, 90.0f, 320, 240}, {3.0f, 0.0f, 640, 480}, {3.0f, -15.0f, 640, 480}, {4.0f, 135.0f, 640, 480},
    };
    for (const Code& code : codes) {
        for (const Drawing& drawing : s_drawings) {
            SCOPED_TRACE(std::string(code.pszName) + ", module " + std::to_string(drawing.fModule) + ", angle " +
                         std::to_string(drawing.fAngle));
            CEANRenderOptions options;
            options.m_nWidth = drawing.nWidth;
            options.m_nHeight = drawing.nHeight;
            options.m_fModule = drawing.fModule;
            options.m_fAngle = drawing.fAngle;
            options.m_fBarHeight = 30.0f * drawing.fModule;
            CDecoderEAN decoder;
            decoder.SetRepeatGate(false);
            const std::vector<std::uint8_t> vValid = RenderEAN(code.strValid, options);
            EXPECT_TRUE(decoder.Scan(vValid.data(), drawing.nWidth, drawing.nHeight));
            const std::vector<std::uint8_t> vBroken = RenderEAN(code.strBroken, options);
            EXPECT_FALSE(decoder.Scan(vBroken.data(), drawing.nWidth, drawing.nHeight))
                << decoder.m_Code.left << " " << decoder.m_Code.right << " by " << EANAttemptName(decoder.LastAttempt());
        }
    }
}

// Without noise and with its bars exactly upright, a code leaves the cell scores
// without texture: the located region holds nothing, and the sweep along the rows
// reads the code.
TEST(EANScan, NoiseFreeUprightCodesAreSwept) {
    struct Case {
        const char* pszDigits;
        bool bInverted;
        float fModule;
        EANCode code;
    };
    static const Case s_cases[] = {
        {"4006381333931", false, 2.0f, {4006381, 333931}},
        {"4006381333931", true, 2.5f, {4006381, 333931}},
        {"0036000291452", false, 1.6f, {36000, 291452}},
        {"0036000291452", true, 3.0f, {36000, 291452}},
    };
    for (const Case& c : s_cases) {
        SCOPED_TRACE(std::string(c.pszDigits) + (c.bInverted ? " inverted" : ""));
        CEANRenderOptions options;
        options.m_nWidth = 400;
        options.m_fModule = c.fModule;
        options.m_fBarHeight = 30.0f * c.fModule;
        options.m_nNoise = 0;
        options.m_bInverted = c.bInverted;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules(c.pszDigits), options);
        CDecoderEAN decoder;
        ASSERT_TRUE(decoder.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight));
        EXPECT_EQ(decoder.m_Code, c.code);
        EXPECT_EQ(decoder.LastAttempt(), EEANAttempt::Sweep);
    }
    for (std::uint8_t nGrey : {0, 128, 255}) {
        const std::vector<std::uint8_t> vFlat(400 * 240, nGrey);
        CDecoderEAN decoder;
        EXPECT_FALSE(decoder.Scan(vFlat.data(), 400, 240)) << int(nGrey);
        EXPECT_EQ(decoder.LastAttempt(), EEANAttempt::None);
    }
}

// One frame for each class of code that photographs and generated camera frames
// showed the located region to miss, and the sweep to read: none of them reads on
// the three voting lines as written.
TEST(EANScan, ClassesTheLocatedRegionMissesAreSwept) {
    struct Case {
        const char* pszName;
        const char* pszDigits;
        CEANRenderOptions options;
        EANCode code;
    };
    auto Options = [](float fModule, float fAngle, int nNoise, float fBlur) {
        CEANRenderOptions options;
        options.m_fModule = fModule;
        options.m_fAngle = fAngle;
        options.m_nNoise = nNoise;
        options.m_fBlur = fBlur;
        options.m_fBarHeight = 35.0f * fModule;
        return options;
    };
    std::vector<Case> cases = {
        // Modules of 1.6 pixels, the bars near a diagonal: read between the pixels.
        {"small modules on a diagonal", "5901234123457", Options(1.6f, 52.0f, 4, 0.5f), {5901234, 123457}},
        // Blur half a module wide takes the single modules down to a fraction of the
        // contrast of the wide ones.
        {"blur of half a module", "4006381333931", Options(2.2f, 3.0f, 3, 1.1f), {4006381, 333931}},
        // Bars thinner by 0.3 module on either side (light spreading into them):
        // the single bars keep two fifths of their width.
        {"thin bars", "9780201379624", Options(2.5f, -4.0f, 3, 0.6f), {9780201, 379624}},
        // Noise of +-20 grey levels on a blurred code.
        {"heavy noise", "0036000291452", Options(2.4f, 2.0f, 20, 0.8f), {36000, 291452}},
    };
    cases[2].options.m_fInkSpread = -0.3f;
    // Contrast of 50 grey levels.
    cases.push_back({"low contrast", "1234567890128", Options(2.0f, -6.0f, 4, 0.7f), {1234567, 890128}});
    cases.back().options.m_nDark = 120;
    cases.back().options.m_nLight = 170;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules(c.pszDigits), c.options);
        CDecoderEAN decoder;
        ASSERT_TRUE(LocateDrawnCode(decoder, vFrame, c.options));
        EXPECT_FALSE(decoder.DecodeRegion(vFrame.data()) && decoder.m_Code == c.code);
        CDecoderEAN scanner;
        EXPECT_TRUE(scanner.Scan(vFrame.data(), c.options.m_nWidth, c.options.m_nHeight));
        EXPECT_EQ(scanner.m_Code, c.code) << EANAttemptName(scanner.LastAttempt());
        EANCode swept;
        ean::CSweepBuffers buffers;
        EXPECT_TRUE(ean::SweepFrame(vFrame.data(), c.options.m_nWidth, c.options.m_nHeight, swept, buffers));
        EXPECT_EQ(swept, c.code);
    }
}

// Sharper stripes beside a small code take the most textured cells, so the located
// region lies off the code (here nowhere: the stripes, drawn without noise, give
// the columns no texture); the sweep finds the code where it is.
TEST(EANScan, CodesBesideSharperTextureAreSwept) {
    CEANRenderOptions options;
    options.m_nWidth = 400;
    options.m_nHeight = 300;
    options.m_fModule = 1.6f;
    options.m_fCentreX = 100.0f;
    options.m_fCentreY = 150.0f;
    options.m_fBarHeight = 48.0f;
    options.m_fMargin = 8.0f;
    std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("5901234123457"), options);
    // Black stripes of 1 to 5 pixels, 2 to 7 apart, on white.
    unsigned nSeed = 11;
    auto Next = [&](unsigned nRange) {
        nSeed = nSeed * 1103515245u + 12345u;
        return static_cast<int>((nSeed >> 16) % nRange);
    };
    for (int y = 20; y < 280; ++y)
        for (int x = 220; x < 390; ++x) vFrame[static_cast<std::size_t>(y) * 400 + x] = 255;
    for (int x = 220; x < 385;) {
        const int nStripe = 1 + Next(5);
        for (int y = 20; y < 280; ++y)
            for (int k = 0; k < nStripe; ++k) vFrame[static_cast<std::size_t>(y) * 400 + x + k] = 0;
        x += nStripe + 1 + Next(6);
    }
    CDecoderEAN decoder;
    ASSERT_TRUE(LocateDrawnCode(decoder, vFrame, options));
    EXPECT_FALSE(decoder.DecodeRegion(vFrame.data()));
    CDecoderEAN scanner;
    ASSERT_TRUE(scanner.Scan(vFrame.data(), 400, 300));
    EXPECT_EQ(scanner.m_Code, (EANCode{5901234, 123457}));
    EXPECT_EQ(scanner.LastAttempt(), EEANAttempt::Sweep);
}

// The first direction estimate folds every cell's angle into 0..pi/2 and keeps the
// cells near their mean, which pulls it toward the diagonal; the second estimate,
// tried when the first region gives no code, averages doubled angles instead.
TEST(EANScan, SecondDirectionEstimateHasNoPullTowardTheDiagonal) {
    constexpr float kPi = 3.14159265f;
    struct Case {
        float fAngle;  // of the drawn code, degrees
        bool bChanged;
    };
    static const Case s_cases[] = {{15.0f, true}, {75.0f, true}, {82.5f, true}, {0.0f, false}, {45.0f, false}};
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.fAngle);
        CEANRenderOptions options;
        options.m_fAngle = c.fAngle;
        options.m_fBarHeight = 50.0f;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("5901234123457"), options);
        CDecoderEAN decoder;
        ASSERT_TRUE(LocateDrawnCode(decoder, vFrame, options));
        // Across the bars of a code drawn at angle a, in the scan lines' convention.
        const float fExpected = std::fmod(90.0f - c.fAngle + 180.0f, 180.0f);
        auto Error = [&](float fRadians) {
            const float fDiff = std::fmod(std::fabs(fRadians * 180.0f / kPi - fExpected), 180.0f);
            return std::min(fDiff, 180.0f - fDiff);
        };
        const float fFirst = decoder.m_fAngle;
        EXPECT_EQ(decoder.RelocateByDoubledAngles(vFrame.data()), c.bChanged);
        if (c.bChanged) {
            EXPECT_GT(Error(fFirst), 4.0f);
            EXPECT_LT(Error(decoder.m_fAngle), 3.0f);
        } else {
            EXPECT_EQ(decoder.m_fAngle, fFirst);
            EXPECT_LT(Error(fFirst), 3.0f);
        }
    }
}

// The second direction is found only where the cells that agree with it hold most
// of the texture, as the cells of one bar field do. Beside a small patch of fine
// slanted stripes, which takes much of the texture, they hold about half of it, so
// its region is not found and its lines are not read; the sweep still finds the
// code.
TEST(EANScan, SecondDirectionIsReadOnlyWhereItsCellsHoldTheTexture) {
    CEANRenderOptions options;
    options.m_fAngle = 15.0f;
    options.m_fBarHeight = 50.0f;
    const std::vector<std::uint8_t> vCode = RenderEAN(EANModules("5901234123457"), options);
    std::vector<std::uint8_t> vBeside = vCode;
    // Stripes two pixels wide at 60 degrees, with some noise, in the top right corner.
    unsigned nSeed = 7;
    for (int y = 16; y < 40; ++y) {
        for (int x = 264; x < 304; ++x) {
            nSeed = nSeed * 1103515245u + 12345u;
            const float fAcross = 0.866f * static_cast<float>(x) - 0.5f * static_cast<float>(y);
            const bool bDark = static_cast<int>(fAcross / 2.0f) % 2 != 0;
            vBeside[static_cast<std::size_t>(y) * options.m_nWidth + x] =
                static_cast<std::uint8_t>((bDark ? 20 : 225) + static_cast<int>((nSeed >> 16) % 9));
        }
    }
    struct Case {
        const char* pszName;
        const std::vector<std::uint8_t>* pFrame;
        bool bFound;
        float fLeastShare;
        float fMostShare;
    };
    const Case s_cases[] = {{"the code alone", &vCode, true, 0.95f, 1.0f},
                            {"beside stripes", &vBeside, false, 0.0f, 0.6f}};
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszName);
        CDecoderEAN decoder;
        ASSERT_TRUE(LocateDrawnCode(decoder, *c.pFrame, options));
        const float fFirst = decoder.m_fAngle;
        EXPECT_EQ(decoder.RelocateByDoubledAngles(c.pFrame->data()), c.bFound);
        if (!c.bFound) {
            EXPECT_EQ(decoder.m_fAngle, fFirst);
        }
        EXPECT_GE(decoder.SecondDirectionShare(), c.fLeastShare);
        EXPECT_LE(decoder.SecondDirectionShare(), c.fMostShare);
        CDecoderEAN scanner;
        ASSERT_TRUE(scanner.Scan(c.pFrame->data(), options.m_nWidth, options.m_nHeight));
        EXPECT_EQ(scanner.m_Code, (EANCode{5901234, 123457}));
        EXPECT_NE(scanner.LastAttempt(), EEANAttempt::SecondVotingLines);
        EXPECT_NE(scanner.LastAttempt(), EEANAttempt::SecondFramedReading);
        EXPECT_NE(scanner.LastAttempt(), EEANAttempt::SecondExtraLines);
    }
}

// Heavy noise: neither the pixels along a line nor the values between them give a
// code; the mean of a band of parallel lines does, and so does the whole scan.
TEST(EANScan, NoisyLinesAreReadAsABand) {
    for (float fModule : {2.0f, 2.5f}) {
        SCOPED_TRACE(fModule);
        CEANRenderOptions options;
        options.m_fModule = fModule;
        options.m_nNoise = 60;
        options.m_fBarHeight = 50.0f;
        options.m_fAngle = 3.0f;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("5901234123457"), options);
        CDecoderEAN decoder;
        ASSERT_TRUE(LocateDrawnCode(decoder, vFrame, options));
        for (ELineSampling eSampling : {ELineSampling::Nearest, ELineSampling::Between, ELineSampling::Band}) {
            std::vector<std::uint8_t> vSamples;
            decoder.SampleLine(vFrame.data(), 0.0f, eSampling, vSamples);
            const bool bBand = eSampling == ELineSampling::Band;
            EANCode code;
            if (!bBand) {
                EXPECT_FALSE(ean::DecodeLine(vSamples, code));
            }
            EXPECT_EQ(ean::ReadFramedLine(vSamples, code), bBand);
        }
        CDecoderEAN scanner;
        EXPECT_TRUE(scanner.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight));
        EXPECT_EQ(scanner.m_Code, (EANCode{5901234, 123457}));
    }
}

// Streaks along the three voting lines, across the left half of the code, spoil
// all three; the lines halfway between them still read it, and two agree.
TEST(EANScan, ExtraLinesReadPastStreaksOnTheVotingLines) {
    CEANRenderOptions options;
    options.m_fBarHeight = 100.0f;
    std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("5901234123457"), options);
    CDecoderEAN decoder;
    ASSERT_TRUE(LocateDrawnCode(decoder, vFrame, options));
    // The tilt of the voting lines, as the region decode takes it.
    std::vector<std::uint8_t> vLine;
    decoder.SampleLine(vFrame.data(), 0.0f, vLine);
    const float fExtent = static_cast<float>(std::min(std::abs(decoder.m_nExtentPos), std::abs(decoder.m_nExtentNeg)));
    const float fTilt = std::atan((fExtent * 0.5f) / (static_cast<float>(vLine.size()) * 0.05f));
    const int cx = decoder.m_nCenterX;
    const int cy = decoder.m_nCenterY;
    for (float fOffset : {0.0f, fTilt, -fTilt}) {
        // The lines run nearly along the rows here: y = cy + (x - cx) / tan(angle).
        const float fSlope = 1.0f / std::tan(decoder.m_fAngle + fOffset);
        for (int x = cx - 95; x <= cx - 75; ++x) {
            const int y = static_cast<int>((static_cast<float>(x - cx)) * fSlope + static_cast<float>(cy));
            for (int d = -2; d <= 2; ++d) vFrame[static_cast<std::size_t>(y + d) * options.m_nWidth + x] = 40;
        }
    }
    for (float fOffset : {0.0f, fTilt, -fTilt}) {
        SCOPED_TRACE(fOffset);
        for (ELineSampling eSampling : {ELineSampling::Nearest, ELineSampling::Between, ELineSampling::Band}) {
            decoder.SampleLine(vFrame.data(), fOffset, eSampling, vLine);
            EANCode code;
            EXPECT_FALSE(ean::DecodeLine(vLine, code) || ean::ReadFramedLine(vLine, code));
        }
    }
    // The region stays the one found before the streaks were drawn.
    EXPECT_TRUE(decoder.ReadAttempts(vFrame.data()));
    EXPECT_EQ(decoder.LastAttempt(), EEANAttempt::ExtraLines);
    EXPECT_EQ(decoder.m_Code, (EANCode{5901234, 123457}));
}

// A folded pack, upright: each digit group drawn at its own module width, the
// guards at that of the groups beside them, on a light label with a little noise.
// bMarked puts a dark mark in the right quiet zone across the middle of the bars,
// where the voting lines cross them.
std::vector<std::uint8_t> FoldedFrame(const std::string& strModules, int nWidth, int nHeight, bool bMarked) {
    static constexpr float kFolds[12] = {1.2f, 0.75f, 1.3f, 0.8f, 1.25f, 0.7f, 1.3f, 0.8f, 0.65f, 1.2f, 0.9f, 1.35f};
    constexpr float kModule = 2.5f;  // pixels
    auto FactorAt = [&](int nModule) {
        if (nModule < 3) return kFolds[0];
        if (nModule >= 92) return kFolds[11];
        if (nModule >= 45 && nModule < 50) return (kFolds[5] + kFolds[6]) / 2.0f;
        return kFolds[nModule < 45 ? (nModule - 3) / 7 : 6 + (nModule - 50) / 7];
    };
    // Where each module begins, in pixels from the first bar.
    std::vector<float> vEdges{0.0f};
    for (int m = 0; m < 95; ++m) vEdges.push_back(vEdges.back() + kModule * FactorAt(m));
    const float fLeft = (static_cast<float>(nWidth) - vEdges.back()) / 2.0f;
    const int nTop = nHeight / 2 - 50;
    const int nBottom = nHeight / 2 + 50;
    std::vector<std::uint8_t> vRow(static_cast<std::size_t>(nWidth), 210);
    for (int x = 0; x < nWidth; ++x) {
        int nSum = 0;
        for (int k = 0; k < 4; ++k) {
            const float fAt = static_cast<float>(x) + (k + 0.5f) / 4.0f - fLeft;
            const auto it = std::upper_bound(vEdges.begin(), vEdges.end(), fAt);
            const long nModule = static_cast<long>(it - vEdges.begin()) - 1;
            nSum += nModule >= 0 && nModule < 95 && strModules[static_cast<std::size_t>(nModule)] == '1' ? 40 : 210;
        }
        vRow[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(nSum / 4);
    }
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight, 210);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            int v = y >= nTop && y < nBottom ? vRow[static_cast<std::size_t>(x)] : 210;
            const float fEnd = fLeft + vEdges.back();
            if (bMarked && y >= nHeight / 2 - 20 && y < nHeight / 2 + 20 && x >= fEnd + 6.0f && x < fEnd + 26.0f) v = 40;
            vFrame[static_cast<std::size_t>(y) * nWidth + x] = static_cast<std::uint8_t>(v + noise(random));
        }
    }
    return vFrame;
}

// Neighbouring digits of a folded pack differ by half their width: no symbol frame
// fits, and the located lines read group by group give the code, with a mark
// beside the bars where the voting lines cross them too (lines parallel to them
// read it then). A wrong check digit still gives nothing.
TEST(EANScan, FoldedPacksReadGroupByGroup) {
    for (bool bMarked : {false, true}) {
        SCOPED_TRACE(bMarked ? "marked" : "clean");
        const std::vector<std::uint8_t> vFrame = FoldedFrame(EANModules("4006381333931"), 400, 240, bMarked);
        CDecoderEAN decoder;
        ASSERT_TRUE(decoder.Scan(vFrame.data(), 400, 240));
        EXPECT_EQ(decoder.m_Code, (EANCode{4006381, 333931}));
        EXPECT_TRUE(decoder.LastAttempt() == EEANAttempt::UnevenLines ||
                    decoder.LastAttempt() == EEANAttempt::SecondUnevenLines)
            << EANAttemptName(decoder.LastAttempt());
        const std::vector<std::uint8_t> vWrong = FoldedFrame(EANModules("4006381333932"), 400, 240, bMarked);
        EXPECT_FALSE(decoder.Scan(vWrong.data(), 400, 240));
    }
}

class CTextCatcher : public IEANResultSink {
public:
    void HandleEANText(const char16_t* pszText) override { m_strText.assign(pszText); }
    std::u16string m_strText;
};

TEST(EANScan, ReportResultHandsOnTheShownText) {
    CEANRenderOptions options;
    const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("0036000291452"), options);
    CDecoderEAN decoder;
    CTextCatcher catcher;
    decoder.SetResultSink(&catcher);
    ASSERT_TRUE(decoder.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight));
    decoder.ReportResult();
    EXPECT_EQ(catcher.m_strText, u"036000 291452");
}

std::vector<std::uint8_t> CodeAt(float fCentreX) {
    CEANRenderOptions options;
    options.m_nWidth = 640;
    options.m_nHeight = 480;
    options.m_fCentreX = fCentreX;
    return RenderEAN(EANModules("1234567890128"), options);
}

TEST(EANScan, RepeatGateReportsACodeOncePerSighting) {
    const std::vector<std::uint8_t> vHere = CodeAt(250.0f);
    const std::vector<std::uint8_t> vNear = CodeAt(256.0f);
    const std::vector<std::uint8_t> vFar = CodeAt(330.0f);  // beyond the 50-pixel radius
    const std::vector<std::uint8_t> vEmpty(640 * 480, 200);
    struct Step {
        const std::vector<std::uint8_t>* pFrame;
        bool bReported;
    };
    const Step steps[] = {
        {&vHere, true},  {&vHere, false}, {&vNear, false}, {&vHere, false},
        {&vFar, true},   {&vFar, false},  {&vEmpty, false}, {&vFar, true},
    };
    CDecoderEAN decoder;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoder.Scan(steps[i].pFrame->data(), 640, 480), steps[i].bReported);
    }

    // Without the gate, every frame is read afresh.
    CDecoderEAN fresh;
    fresh.SetRepeatGate(false);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fresh.Scan(vHere.data(), 640, 480)) << i;
}

TEST(EANScan, FrameSizeChangesRemakeTheBuffers) {
    CDecoderEAN decoder;
    decoder.SetRepeatGate(false);
    for (int nWidth : {640, 320, 336, 640}) {
        SCOPED_TRACE(nWidth);
        CEANRenderOptions options;
        options.m_nWidth = nWidth;
        options.m_nHeight = nWidth * 3 / 4;
        options.m_fModule = 2.2f;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("1234567890128"), options);
        EXPECT_TRUE(decoder.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight));
        EXPECT_EQ(decoder.m_nCellsX, nWidth / 8);
    }
}

TEST(EANScan, FramesWithoutACodeOrTooSmallAreRefused) {
    std::mt19937 random(5);
    std::vector<std::uint8_t> vNoise(320 * 240);
    for (std::uint8_t& v : vNoise) v = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> vStripes(320 * 240);
    for (std::size_t i = 0; i < vStripes.size(); ++i) vStripes[i] = (i % 320) / 3 % 2 ? 20 : 230;
    const std::vector<std::uint8_t> vFlat(320 * 240, 128);
    struct Case {
        const char* pszName;
        const std::uint8_t* pFrame;
        int nWidth;
        int nHeight;
    };
    const Case cases[] = {
        {"no frame", nullptr, 320, 240},
        {"flat", vFlat.data(), 320, 240},
        {"noise", vNoise.data(), 320, 240},
        {"regular stripes", vStripes.data(), 320, 240},
        {"narrower than a cell", vFlat.data(), 7, 240},
        {"lower than a cell", vFlat.data(), 320, 7},
        {"exactly one cell", vNoise.data(), 8, 8},
        {"one cell high", vStripes.data(), 320, 8},
        {"negative size", vFlat.data(), -320, 240},
        {"empty", vFlat.data(), 0, 0},
    };
    CDecoderEAN decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_FALSE(decoder.Scan(c.pFrame, c.nWidth, c.nHeight));
    }
}

TEST(EANScan, CodesRunningOffTheFrameAreReadInsideItOnly) {
    // Bars cut by the frame edge: lines leave the frame on every side, and the
    // decoder reads nothing outside it (the sanitizer build checks every access).
    struct Case {
        float fCentreX;
        float fCentreY;
        float fAngle;
    };
    const Case cases[] = {{10.0f, 120.0f, 0.0f}, {310.0f, 230.0f, 30.0f}, {160.0f, 2.0f, 88.0f}, {0.0f, 0.0f, 45.0f}};
    CDecoderEAN decoder;
    decoder.SetRepeatGate(false);
    for (const Case& c : cases) {
        CEANRenderOptions options;
        options.m_fCentreX = c.fCentreX;
        options.m_fCentreY = c.fCentreY;
        options.m_fAngle = c.fAngle;
        const std::vector<std::uint8_t> vFrame = RenderEAN(EANModules("1234567890128"), options);
        EXPECT_FALSE(decoder.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight));
    }
}

}  // namespace
