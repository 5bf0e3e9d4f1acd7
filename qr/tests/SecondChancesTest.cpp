// The second chances on the classes of frames the written reading leaves without
// a symbol: each frame is one that Read does not read, and the second chances read
// it to its very text; frames without a symbol stay without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qr/QRCode.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"

namespace {

constexpr const char* s_pszText = "second chance";

struct CFrame {
    int nWidth = 0, nHeight = 0;
    std::vector<std::uint8_t> vGrey, vBinary;
};

CFrame SymbolFrame(int nVersion, float fModule, int nQuietZone, int nWidth, int nHeight) {
    CTestSymbol symbol;
    EXPECT_TRUE(EncodeTestSymbol({{ETestMode::Byte, s_pszText}}, nVersion, 1, -1, symbol));
    CSymbolPlacement placement;
    placement.m_fModule = fModule;
    placement.m_nQuietZone = nQuietZone;
    placement.m_fCentreX = static_cast<float>(nWidth) * 0.5f;
    placement.m_fCentreY = static_cast<float>(nHeight) * 0.5f;
    CFrame frame{nWidth, nHeight, RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, nWidth, nHeight), {}};
    // Dark below the middle grey, as a global threshold puts it for this contrast.
    for (std::uint8_t nGrey : frame.vGrey) frame.vBinary.push_back(nGrey < 125 ? 0 : 255);
    return frame;
}

std::u16string TextOf(const CQRCode& reader) { return reader.m_pText.get(); }

TEST(SecondChances, ReadWhatTheWrittenReadingLeaves) {
    struct Case {
        const char* pszWhat;
        int nVersion;
        float fModule;
        int nQuietZone, nWidth, nHeight;
    };
    const Case cases[] = {
        // Finder patterns pressed into the frame's corners: inside a light margin
        // they are whole again, and so is the ring of modules around the symbol.
        {"version 2 cropped to its modules", 2, 4.0f, 0, 100, 100},
        {"version 10 of two-pixel modules cropped to its modules", 10, 2.0f, 0, 114, 114},
        // One pixel per module: the version blocks read from the patterns' centres
        // miss their modules, and the patterns' distance gives the version.
        {"version 7 of one-pixel modules", 7, 1.0f, 4, 80, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const CFrame frame = SymbolFrame(c.nVersion, c.fModule, c.nQuietZone, c.nWidth, c.nHeight);
        CQRCode reader;
        ASSERT_FALSE(reader.Read(frame.vGrey.data(), frame.vBinary.data(), frame.nWidth, frame.nHeight));
        const std::int32_t nWrittenState = reader.m_nState;
        ASSERT_TRUE(reader.ReadSecondChances(frame.vGrey.data(), frame.vBinary.data(), frame.nWidth, frame.nHeight));
        EXPECT_EQ(TextOf(reader), u"second chance");
        EXPECT_EQ(reader.m_nVersion, c.nVersion);
        // The recognition order reads the written state, which stays as it was.
        EXPECT_EQ(reader.m_nState, nWrittenState);
        // The geometry is the frame's own, not the margin's: the top-left centre lies
        // three and a half modules in from the symbol's corner.
        EXPECT_EQ(reader.m_pImgBinarized, frame.vBinary.data());
        const float fSymbol = static_cast<float>(qr::Dimension(c.nVersion)) * c.fModule;
        const float fExpected = (static_cast<float>(c.nWidth) - fSymbol) * 0.5f + 3.5f * c.fModule;
        EXPECT_NEAR(reader.m_ptTopLeft.x, fExpected, c.fModule);
        EXPECT_NEAR(qr::MapPoint(reader.m_Mapping, 3.5f, 3.5f).x, fExpected, c.fModule);
    }
}

TEST(SecondChances, FramesWithoutASymbolStayWithout) {
    // A blank frame, one finder-like square alone, and three of them in a row.
    struct Case {
        const char* pszWhat;
        std::vector<std::pair<int, int>> vSquares;  // top-left corners of 7 x 7 finder look-alikes, 4 px a module
    };
    const Case cases[] = {
        {"blank", {}},
        {"one square", {{60, 40}}},
        {"three squares in a row", {{20, 60}, {100, 60}, {180, 60}}},
    };
    const int nWidth = 260, nHeight = 180;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::uint8_t> vGrey(static_cast<std::size_t>(nWidth) * nHeight, 220);
        for (auto [x0, y0] : c.vSquares) {
            for (int y = 0; y < 28; ++y) {
                for (int x = 0; x < 28; ++x) {
                    const int mx = x / 4, my = y / 4;
                    const bool bRing = mx == 0 || my == 0 || mx == 6 || my == 6;
                    const bool bCentre = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
                    if (bRing || bCentre) vGrey[static_cast<std::size_t>(y0 + y) * nWidth + x0 + x] = 30;
                }
            }
        }
        std::vector<std::uint8_t> vBinary;
        for (std::uint8_t nGrey : vGrey) vBinary.push_back(nGrey < 125 ? 0 : 255);
        CQRCode reader;
        EXPECT_FALSE(reader.Read(vGrey.data(), vBinary.data(), nWidth, nHeight));
        EXPECT_FALSE(reader.FindersInFrameCorners());
        EXPECT_FALSE(reader.ReadSecondChances(vGrey.data(), vBinary.data(), nWidth, nHeight));
    }
}

TEST(SecondChances, ASymbolWithItsQuietZoneShowsNoFindersInTheCorners) {
    const CFrame framed = SymbolFrame(2, 4.0f, 4, 160, 160);
    const CFrame cropped = SymbolFrame(2, 4.0f, 0, 100, 100);
    CQRCode reader;
    reader.Read(framed.vGrey.data(), framed.vBinary.data(), framed.nWidth, framed.nHeight);
    EXPECT_FALSE(reader.FindersInFrameCorners());
    reader.Read(cropped.vGrey.data(), cropped.vBinary.data(), cropped.nWidth, cropped.nHeight);
    EXPECT_TRUE(reader.FindersInFrameCorners());
}

}  // namespace
