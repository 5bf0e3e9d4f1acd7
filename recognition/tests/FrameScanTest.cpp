// The per-frame order on frames made at test time: a plain symbol, one under a
// shadow that only the second reading on the local binarization can take, and
// frames with nothing to read.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "recognition/FrameScanner.h"
#include "tools/testsupport/EANRender.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::vector<std::uint8_t> SymbolFrame(const char* pszText, float fAngle) {
    CTestSymbol symbol;
    EXPECT_TRUE(EncodeTestSymbol({{ETestMode::Byte, pszText}}, 3, 1, -1, symbol));
    CSymbolPlacement placement;
    placement.m_fModule = 4.0f;
    placement.m_fAngle = fAngle;
    placement.m_fCentreX = 165.0f;
    placement.m_fCentreY = 118.0f;
    return RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, kWidth, kHeight);
}

// Darkens the lower part of the frame the way a hand's shadow does, across a
// short soft edge through the symbol: the light modules below end up darker than
// the dark modules above, so no single threshold fits the symbol.
void CastShadow(std::vector<std::uint8_t>& vFrame) {
    for (int y = 0; y < kHeight; ++y) {
        float fShade = y < 110 ? 1.0f : (y > 130 ? 0.25f : 1.0f - 0.75f * static_cast<float>(y - 110) / 20.0f);
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t& p = vFrame[static_cast<std::size_t>(y) * kWidth + x];
            p = static_cast<std::uint8_t>(p * fShade);
        }
    }
}

// Light falling off from the top-left corner to the bottom-right, to a fifth of its
// strength: one threshold over the frame still finds the finder patterns, but takes
// the modules of the darker half for dark.
void FadeLight(std::vector<std::uint8_t>& vFrame) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float fLight = 1.0f - 0.8f * static_cast<float>(x + y) / static_cast<float>(kWidth + kHeight);
            std::uint8_t& p = vFrame[static_cast<std::size_t>(y) * kWidth + x];
            p = static_cast<std::uint8_t>(p * fLight);
        }
    }
}

TEST(FrameScanner, ReadsInTheWorkersOrder) {
    struct Case {
        const char* pszWhat;
        bool bSymbol, bShadow, bFade;
        bool bDecoded, bSecondRead;
    };
    const Case cases[] = {
        {"plain symbol", true, false, false, true, false},
        {"symbol under a shadow", true, true, false, true, true},
        // Located but not decoded on the global threshold: the local one reads it.
        {"symbol in fading light", true, false, true, true, true},
        {"blank frame", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::uint8_t> vFrame =
            c.bSymbol ? SymbolFrame("frame scanner", 7.0f) : std::vector<std::uint8_t>(kWidth * kHeight, 200);
        if (c.bShadow) CastShadow(vFrame);
        if (c.bFade) FadeLight(vFrame);
        CFrameScanner scanner;
        CScanResult result;
        EXPECT_EQ(scanner.Scan(vFrame.data(), kWidth, kHeight, result), c.bDecoded);
        EXPECT_EQ(result.m_bSecondRead, c.bSecondRead);
        EXPECT_EQ(result.m_eFormat, c.bDecoded ? EScanFormat::QR : EScanFormat::None);
        EXPECT_EQ(result.m_strText, c.bDecoded ? "frame scanner" : "");
    }
}

// A rectangle of nHalfW x nHalfH either side of its centre, turned clockwise by
// fAngle degrees: its corners from the top-left, clockwise, as the symbol has them.
std::vector<CScanPoint> TurnedCorners(float fCentreX, float fCentreY, float fHalfW, float fHalfH, float fAngle) {
    const float fRadians = fAngle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(fRadians), s = std::sin(fRadians);
    std::vector<CScanPoint> vCorners;
    for (const auto& [x, y] : {std::pair{-fHalfW, -fHalfH}, {fHalfW, -fHalfH}, {fHalfW, fHalfH}, {-fHalfW, fHalfH}})
        vCorners.push_back({fCentreX + x * c - y * s, fCentreY + x * s + y * c});
    return vCorners;
}

void ExpectCorners(const CScanResult& result, const std::vector<CScanPoint>& vExpected, float fTolerance) {
    ASSERT_TRUE(result.m_bCorners);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(result.m_ptCorners[i].x, vExpected[i].x, fTolerance);
        EXPECT_NEAR(result.m_ptCorners[i].y, vExpected[i].y, fTolerance);
    }
}

TEST(FrameScanner, LocatesTheQRSymbolItRead) {
    CTestSymbol symbol;
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "corners"}}, 3, 2, -1, symbol));
    for (float fAngle : {0.0f, 30.0f, 90.0f, 200.0f}) {
        SCOPED_TRACE(fAngle);
        CSymbolPlacement placement;
        placement.m_fModule = 4.0f;
        placement.m_fAngle = fAngle;
        placement.m_fCentreX = 165.0f;
        placement.m_fCentreY = 118.0f;
        const std::vector<std::uint8_t> vFrame =
            RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, kWidth, kHeight);
        CFrameScanner scanner;
        CScanResult result;
        ASSERT_TRUE(scanner.Scan(vFrame.data(), kWidth, kHeight, result));
        EXPECT_FALSE(result.m_bCorners) << "the geometry is only worked out on request";
        scanner.LocateSymbol(vFrame.data(), kWidth, kHeight, result);
        const float fHalf = 0.5f * placement.m_fModule * static_cast<float>(symbol.m_nDimension);
        // Within half a module.
        ExpectCorners(result, TurnedCorners(165.0f, 118.0f, fHalf, fHalf, fAngle), 2.0f);
        EXPECT_EQ(result.m_nVersion, 3);
        EXPECT_EQ(result.m_cLevel, 'Q');
    }
}

TEST(FrameScanner, LocatesTheEANSymbolItReadInReadingOrder) {
    const std::string strModules = EANModules("4006381333931");
    for (float fAngle : {0.0f, 20.0f, 90.0f, 180.0f, 250.0f}) {
        SCOPED_TRACE(fAngle);
        CEANRenderOptions options;
        options.m_fModule = 2.0f;
        options.m_fAngle = fAngle;
        options.m_fBarHeight = 60.0f;
        const std::vector<std::uint8_t> vFrame = RenderEAN(strModules, options);
        CFrameScanner scanner;
        CScanResult result;
        ASSERT_TRUE(scanner.Scan(vFrame.data(), options.m_nWidth, options.m_nHeight, result));
        ASSERT_EQ(result.m_strText, "4006381 333931");
        scanner.LocateSymbol(vFrame.data(), options.m_nWidth, options.m_nHeight, result);
        // Ends within a module; the bars' reach within a few pixels of blur.
        ExpectCorners(result, TurnedCorners(160.0f, 120.0f, 95.0f, 30.0f, fAngle), 4.0f);
        EXPECT_EQ(result.m_nVersion, 0);
    }
}

TEST(FrameScanner, RefusesFramesTooSmallToBinarize) {
    std::vector<std::uint8_t> vFrame(9 * 9, 0);
    CFrameScanner scanner;
    CScanResult result;
    EXPECT_FALSE(scanner.Scan(vFrame.data(), 9, 9, result));
    EXPECT_FALSE(scanner.Scan(nullptr, 0, 0, result));
}

TEST(FrameScanner, TextConversion) {
    EXPECT_EQ(Utf16ToUtf8(u"Вс"), "Вс");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    const char16_t szLone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(Utf16ToUtf8(szLone), "a\xEF\xBF\xBD" "b");
}

}  // namespace
