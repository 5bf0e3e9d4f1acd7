// The per-frame order on frames made at test time: a plain symbol, one under a
// shadow that only the second reading on the local binarization can take, and
// frames with nothing to read.

#include <gtest/gtest.h>

#include <vector>

#include "recognition/FrameScanner.h"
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

TEST(FrameScanner, ReadsInTheWorkersOrder) {
    struct Case {
        const char* pszWhat;
        bool bSymbol, bShadow;
        bool bDecoded, bSecondRead;
    };
    const Case cases[] = {
        {"plain symbol", true, false, true, false},
        {"symbol under a shadow", true, true, true, true},
        {"blank frame", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::uint8_t> vFrame =
            c.bSymbol ? SymbolFrame("frame scanner", 7.0f) : std::vector<std::uint8_t>(kWidth * kHeight, 200);
        if (c.bShadow) CastShadow(vFrame);
        CFrameScanner scanner;
        CScanResult result;
        EXPECT_EQ(scanner.Scan(vFrame.data(), kWidth, kHeight, result), c.bDecoded);
        EXPECT_EQ(result.m_bSecondRead, c.bSecondRead);
        EXPECT_EQ(result.m_eFormat, c.bDecoded ? EScanFormat::QR : EScanFormat::None);
        EXPECT_EQ(result.m_strText, c.bDecoded ? "frame scanner" : "");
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
