/*
 * Checks the text art reader for module matrices from two sides. Art drawn by an independent
 * encoder is parsed, written back and then handed to the decoder, so reader, writer and decoder
 * must agree on which character is dark and on the order of the modules. A table of small drawings
 * then fixes which shapes the parser takes and which it refuses.
 */
#include "qr/QRCode.h"
#include "tools/testsupport/ModuleMatrix.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Version 1-M, "MOXEL 1.4" in alphanumeric mode, as an independent encoder drew it.
const char* const s_pszVersion1 =
    "XXXXXXX.XX.X..XXXXXXX\n"
    "X.....X.XX.X..X.....X\n"
    "X.XXX.X..XXXX.X.XXX.X\n"
    "X.XXX.X.XX.XX.X.XXX.X\n"
    "X.XXX.X...XX..X.XXX.X\n"
    "X.....X..X.XX.X.....X\n"
    "XXXXXXX.X.X.X.XXXXXXX\n"
    "........X..XX........\n"
    "X.XX.XXX..XXX.X..X.XX\n"
    "XX.X....XXXXXXXX....X\n"
    "X.X..XXXXX.X......XXX\n"
    ".XXXX..X...X..X.X.X.X\n"
    "XX.X.XXX.X..X..X.X.XX\n"
    "........X..X..X....X.\n"
    "XXXXXXX.XX.XX.....XXX\n"
    "X.....X.XXX....X.X...\n"
    "X.XXX.X...X.XXX.X.XXX\n"
    "X.XXX.X.X.XX..XX.X.X.\n"
    "X.XXX.X.X.X.X.XXXXX..\n"
    "X.....X..XX..X..X....\n"
    "XXXXXXX.X.X..X..X..X.\n"
    ;

}  // namespace

TEST(ModuleMatrix, CommittedArtDecodes) {
    std::vector<std::uint8_t> vModules;
    int nDimension = 0;
    std::string strError;
    ASSERT_TRUE(ParseModuleMatrix(s_pszVersion1, vModules, nDimension, strError)) << strError;
    ASSERT_EQ(nDimension, 21);
    // Writing the modules back must give the same characters, down to the line break after the
    // last row.
    EXPECT_EQ(FormatModuleMatrix(vModules, nDimension), s_pszVersion1);

    CQRCode code;
    code.m_nVersion = 1;
    code.m_nDimension = nDimension;
    code.m_pModules = std::make_unique<std::uint8_t[]>(vModules.size());
    std::memcpy(code.m_pModules.get(), vModules.data(), vModules.size());
    ASSERT_TRUE(code.Decode());
    EXPECT_EQ(std::u16string(code.m_pText.get()), u"MOXEL 1.4");
}

// Blank lines around the art are dropped, # counts as X and a space as a light module. A short row
// may stand for one with light modules at its end, but the longest row must match the number of
// rows: X.XX over .X is four wide and two high, so it fails.
TEST(ModuleMatrix, ParserRefusesArtThatIsNotASquareOfModules) {
    struct Case {
        const char* pszArt;
        bool bParses;
        int nDimension;
    } cases[] = {
        {"X.\n.X\n", true, 2},
        {"\n  \n#X \n . \nX X\n\n", true, 3},
        {"X.\nXXX\n", false, 0},
        {"X.X\n.X\nXXX\n", true, 3},  // a trimmed trailing light module
        {"X.XX\n.X\n", false, 0},
        {"X?\n.X\n", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszArt);
        std::vector<std::uint8_t> vModules;
        int nDimension = 0;
        std::string strError;
        EXPECT_EQ(ParseModuleMatrix(c.pszArt, vModules, nDimension, strError), c.bParses);
        if (c.bParses) {
            EXPECT_EQ(nDimension, c.nDimension);
        } else {
            EXPECT_FALSE(strError.empty());
        }
    }
}
