/*
 * Runs symbols from the test encoder through CQRCode::Decode and compares text, level and mask
 * with what went in. A content kind makes segments together with the text they should decode to,
 * EncodeFilling sizes them to a version and level, and DecodeMatrix feeds the modules to a new
 * code object for each attempt. The tests sweep the versions, levels and masks, then change the
 * matrix in chosen ways (transposed, format bits flipped, codewords damaged, other values for
 * dark) to fix where decoding must still succeed and where it must refuse.
 */
#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/ModuleMatrix.h"
#include "tools/testsupport/QrDamage.h"
#include "tools/testsupport/QrEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace {

// UTF-8 of a text of the Basic Multilingual Plane, for the encoder.
std::string Utf8Of(const std::u16string& strText) {
    // Each UTF-16 unit is encoded by itself, so a surrogate pair would come out as two three-byte
    // sequences, which is not valid UTF-8. The samples here hold no such pairs.
    std::string strOut;
    for (char16_t ch : strText) {
        if (ch < 0x80) {
            strOut += static_cast<char>(ch);
        } else if (ch < 0x800) {
            // Two bytes carry 5 and 6 bits: Ё is U+0401, which gives 0xC0 | 0x10 = 0xD0 and 0x80 |
            // 0x01 = 0x81.
            strOut += static_cast<char>(0xC0 | (ch >> 6));
            strOut += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            strOut += static_cast<char>(0xE0 | (ch >> 12));
            strOut += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            strOut += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return strOut;
}

// Narrows each unit to one char, so it fits only text below 0x80; Cyrillic has to go through
// Utf8Of.
std::string Ascii(const std::u16string& strText) {
    return std::string(strText.begin(), strText.end());
}

// nLength characters cycled from a sample, for a text of a chosen size.
std::u16string Cycle(const std::u16string& strSample, std::size_t nLength) {
    // Steps through the sample by 7 and shifts by one after each pass, so that passes differ: the
    // ten digits give 0741852963, then start again from 1. The sample must not be empty, since its
    // size is the divisor.
    std::u16string strOut;
    for (std::size_t i = 0; i < nLength; ++i) strOut += strSample[(i * 7 + i / strSample.size()) % strSample.size()];
    return strOut;
}

// The segments go to the encoder and strText is what the decoder should return for them, so a
// maker has to build both from the same characters.
struct CContent {
    std::vector<CTestSegment> vSegments;
    std::u16string strText;
};

using ContentMaker = std::function<CContent(std::size_t)>;

const std::u16string s_strDigits = u"0123456789";
const std::u16string s_strAlphanumeric = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
const std::u16string s_strLatin = u"Scan me: https://example.com/path?q=1&lang=en#top";
const std::u16string s_strCyrillic = u"Съешь же ещё этих мягких французских булок, да выпей чаю";

struct CContentKind {
    const char* pszName;
    ContentMaker make;
    int nCharsPer100Bytes;  // a first guess of the size that fills a symbol
};

// The guesses follow the bit cost of each mode. Three digits take 10 bits, so 100 bytes hold 240;
// two alphanumeric characters take 11 bits, about 145. Cyrillic letters take two bytes in UTF-8
// but spaces and commas one, hence slightly more than 50.
const CContentKind s_Kinds[] = {
    {"numeric",
     [](std::size_t n) {
         std::u16string s = Cycle(s_strDigits, n);
         return CContent{{{ETestMode::Numeric, Ascii(s)}}, s};
     },
     240},
    {"alphanumeric",
     [](std::size_t n) {
         std::u16string s = Cycle(s_strAlphanumeric, n);
         return CContent{{{ETestMode::Alphanumeric, Ascii(s)}}, s};
     },
     145},
    {"byte",
     [](std::size_t n) {
         std::u16string s = Cycle(s_strLatin, n);
         return CContent{{{ETestMode::Byte, Ascii(s)}}, s};
     },
     100},
    {"Cyrillic",
     [](std::size_t n) {
         std::u16string s = Cycle(s_strCyrillic, n);
         return CContent{{{ETestMode::Byte, Utf8Of(s)}}, s};
     },
     52},
    {"mixed",
     [](std::size_t n) {
         // Three segments in three modes, so the decoder has to switch mode twice within one
         // symbol; the expected text joins them in the same order.
         const std::u16string a = Cycle(u"HTTPS://EXAMPLE.COM/", n / 3 + 1);
         const std::u16string d = Cycle(s_strDigits, n / 3 + 1);
         const std::u16string c = Cycle(u"?имя=Ёж", n / 6 + 1);
         return CContent{{{ETestMode::Alphanumeric, Ascii(a)}, {ETestMode::Numeric, Ascii(d)}, {ETestMode::Byte, Utf8Of(c)}}, a + d + c};
     },
     130},
};

// Encodes the largest content of the kind that fits the version and level exactly.
bool EncodeFilling(const CContentKind& kind, int nVersion, int nLevel, int nMask, CTestSymbol& symbol, std::u16string& strText) {
    // The tables hold one entry per level for each version, versions counted from 1: version 2 at
    // level 0 is entry 4.
    const int k = (nVersion - 1) * QR_LEVEL_COUNT + nLevel;
    const std::size_t nDataBytes = g_RawDataBits[nVersion - 1] / 8 - g_EccCodewords[k];
    // Starts a little above the guess and shrinks until the encoder accepts. Version 1-L has 26 -
    // 7 = 19 data bytes, so digits start at 19 * 240 / 100 + 2 = 47 and go down one at a time.
    // From 100 characters on the step is a fiftieth of the length, which keeps large versions
    // quick. The step never exceeds nLength, so the unsigned value cannot wrap.
    std::size_t nLength = nDataBytes * static_cast<std::size_t>(kind.nCharsPer100Bytes) / 100 + 2;
    for (; nLength > 0; nLength -= std::max<std::size_t>(1, nLength / 50)) {
        const CContent content = kind.make(nLength);
        if (EncodeTestSymbol(content.vSegments, nVersion, nLevel, nMask, symbol)) {
            strText = content.strText;
            return true;
        }
    }
    return false;
}

// The -1 defaults match no real mask or level, both of which count from 0.
struct CDecodeResult {
    bool bDecoded = false;
    std::u16string strText;
    int nMask = -1;
    int nLevel = -1;
};

// The dimension comes from the version, not from the vector, so vModules must hold a full square
// of that size.
CDecodeResult DecodeMatrix(int nVersion, const std::vector<std::uint8_t>& vModules) {
    CQRCode code;
    code.m_nVersion = nVersion;
    code.m_nDimension = qr::Dimension(nVersion);
    code.m_pModules = std::make_unique<std::uint8_t[]>(vModules.size());
    std::memcpy(code.m_pModules.get(), vModules.data(), vModules.size());
    CDecodeResult result;
    result.bDecoded = code.Decode();
    // Read after a refusal too, so m_pText has to point to a terminated string whatever Decode
    // returned.
    result.strText = std::u16string(code.m_pText.get());
    result.nMask = code.m_nMask;
    result.nLevel = code.m_nECLevel;
    return result;
}

class DecodeEveryVersion : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(DecodeEveryVersion, FullSymbolsOfEveryLevelAndContentDecodeToTheirText) {
    const int v = GetParam();
    int nCase = 0;
    for (int l = 0; l < QR_LEVEL_COUNT; ++l) {
        for (const CContentKind& kind : s_Kinds) {
            // Four levels times five kinds make 20 cases per version, so the running count takes
            // each version through all eight masks; adding v pairs them differently from one
            // version to the next.
            const int nMask = (v + nCase++) % 8;
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << "LMQH"[l] << " mask " << nMask << " " << kind.pszName);
            CTestSymbol symbol;
            std::u16string strText;
            ASSERT_TRUE(EncodeFilling(kind, v, l, nMask, symbol, strText));
            const CDecodeResult result = DecodeMatrix(v, symbol.m_vModules);
            ASSERT_TRUE(result.bDecoded);
            EXPECT_EQ(result.nLevel, l);
            EXPECT_EQ(result.nMask, nMask);
            // The sizes are compared first, and the texts through EXPECT_TRUE, so that a mismatch
            // does not print thousands of characters.
            ASSERT_EQ(result.strText.size(), strText.size());
            EXPECT_TRUE(result.strText == strText);
        }
    }
}

// The end of testing::Range is exclusive, so this runs versions 1 to 40.
INSTANTIATE_TEST_SUITE_P(Versions, DecodeEveryVersion, testing::Range(1, 41));

// One unit of the buffer is kept for the terminator. Digits are the densest mode, and version 40
// at level L has the most room for data, so this is the longest text to expect.
TEST(Decode, LargestNumericSymbolFitsTheTextBufferWhole) {
    CTestSymbol symbol;
    const std::u16string strText = Cycle(s_strDigits, QR_TEXT_CAPACITY - 1);
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Numeric, Ascii(strText)}}, 40, 0, 4, symbol));
    const CDecodeResult result = DecodeMatrix(40, symbol.m_vModules);
    ASSERT_TRUE(result.bDecoded);
    EXPECT_TRUE(result.strText == strText);
}

TEST(Decode, EachDataMaskIsRemoved) {
    for (int nMask = 0; nMask < 8; ++nMask) {
        SCOPED_TRACE(nMask);
        CTestSymbol symbol;
        ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "mask test"}}, 3, 1, nMask, symbol));
        const CDecodeResult result = DecodeMatrix(3, symbol.m_vModules);
        ASSERT_TRUE(result.bDecoded);
        EXPECT_EQ(result.nMask, nMask);
        EXPECT_EQ(result.strText, u"mask test");
    }
}

// Sampling offers the matrix as sampled and transposed. A symbol seen the right way
// round decodes only as sampled; one seen mirrored (printed on film and read from the
// back) only transposed. The wrong layout is refused, never read as other text.
TEST(Decode, OnlyTheLayoutThatPresentsTheSymbolTheRightWayRoundDecodes) {
    for (int v : {1, 7, 25}) {
        CTestSymbol symbol;
        ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "layout"}}, v, 1, -1, symbol));
        // Transposing swaps the two finders off the diagonal and leaves the top-left one in place,
        // so the finders look the same either way and only the rest of the symbol can tell the
        // layouts apart. Transposing twice gives back the original, which is why the last case
        // decodes.
        const std::vector<std::uint8_t> vMirrored = TransposeModules(symbol.m_vModules, symbol.m_nDimension);
        struct Case {
            const char* pszName;
            const std::vector<std::uint8_t>& vSeen;  // the symbol as the camera sees it
            bool bTransposed;                         // the layout handed to the decoder
            bool bDecodes;
        } cases[] = {
            {"seen straight, row-major", symbol.m_vModules, false, true},
            {"seen straight, transposed", symbol.m_vModules, true, false},
            {"seen mirrored, row-major", vMirrored, false, false},
            {"seen mirrored, transposed", vMirrored, true, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "version " << v << ", " << c.pszName);
            const std::vector<std::uint8_t> vLayout = c.bTransposed ? TransposeModules(c.vSeen, symbol.m_nDimension) : c.vSeen;
            const CDecodeResult result = DecodeMatrix(v, vLayout);
            EXPECT_EQ(result.bDecoded, c.bDecodes);
            if (c.bDecodes) {
                EXPECT_EQ(result.strText, u"layout");
            }
        }
    }
}

TEST(Decode, FormatInformationFallsBackToTheTopLeftCopy) {
    CTestSymbol symbol;
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "format"}}, 2, 3, 6, symbol));
    const int N = symbol.m_nDimension;
    const std::vector<std::uint8_t> vMap = FunctionMapOf(2);
    // The modules of each copy, found through the function map's format areas.
    std::vector<int> vSplit;
    std::vector<int> vTopLeft;
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            // The module at row N - 8, column 8 is dark in every symbol and carries no format bit.
            // Leaving it out gives each copy its 15 bits.
            if (vMap[static_cast<std::size_t>(r * N + c)] != qr::MAP_FORMAT || (r == N - 8 && c == 8)) continue;
            (r <= 8 && c <= 8 ? vTopLeft : vSplit).push_back(r * N + c);
        }
    }
    ASSERT_EQ(vSplit.size(), 15u);
    ASSERT_EQ(vTopLeft.size(), 15u);
    // A flip count of -1 clears the copy: all light is at least 4 bits from every
    // valid word (all dark would not do: the complement of a format word is one too).
    struct Case {
        const char* pszName;
        int nSplitFlips;    // flipped modules in the copy beside the other two finders
        int nTopLeftFlips;  // flipped modules in the top-left copy
        bool bDecodes;
    } cases[] = {
        {"both intact", 0, 0, true},
        {"three errors beside the two finders, top-left cleared", 3, -1, true},
        {"four errors beside the two finders, top-left intact", 4, 0, true},
        {"split copy cleared, three errors top-left", -1, 3, true},
        {"both copies cleared", -1, -1, false},
    };
    // Flips the first nFlips modules in the row-major order in which they were collected. The
    // format code corrects up to three wrong bits, so three flips leave a copy readable and four
    // force the decoder to the other one.
    auto damage = [](std::vector<std::uint8_t>& vModules, const std::vector<int>& vCopy, int nFlips) {
        for (std::size_t i = 0; i < vCopy.size(); ++i) {
            std::uint8_t& m = vModules[static_cast<std::size_t>(vCopy[i])];
            if (nFlips < 0) m = 0;
            else if (static_cast<int>(i) < nFlips) m ^= 1;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<std::uint8_t> vModules(symbol.m_vModules);
        damage(vModules, vSplit, c.nSplitFlips);
        damage(vModules, vTopLeft, c.nTopLeftFlips);
        const CDecodeResult result = DecodeMatrix(2, vModules);
        EXPECT_EQ(result.bDecoded, c.bDecodes);
        if (c.bDecodes) {
            EXPECT_EQ(result.strText, u"format");
            EXPECT_EQ(result.nLevel, 3);
            EXPECT_EQ(result.nMask, 6);
        }
    }
}

TEST(Decode, MaximumCorrectableDamageDecodesAndOneMoreFails) {
    std::mt19937 rng(4242);
    for (int v : {2, 10, 40}) {
        for (int l = 0; l < QR_LEVEL_COUNT; ++l) {
            SCOPED_TRACE(testing::Message() << "version " << v << " level " << "LMQH"[l]);
            CTestSymbol symbol;
            std::u16string strText;
            ASSERT_TRUE(EncodeFilling(s_Kinds[2], v, l, -1, symbol, strText));
            // The limit applies to each block, so both runs damage every block of the symbol and
            // not just one.
            const int nLimit = CorrectableErrorsPerBlock(v, l);
            std::vector<std::uint8_t> vDamaged(symbol.m_vModules);
            DamageBlocks(vDamaged, v, l, nLimit, rng);
            const CDecodeResult result = DecodeMatrix(v, vDamaged);
            ASSERT_TRUE(result.bDecoded);
            EXPECT_TRUE(result.strText == strText);
            // Starts again from the undamaged symbol; adding to vDamaged would mix two sets of
            // errors and lose the exact count of one past the limit.
            std::vector<std::uint8_t> vTooMuch(symbol.m_vModules);
            DamageBlocks(vTooMuch, v, l, nLimit + 1, rng);
            EXPECT_FALSE(DecodeMatrix(v, vTooMuch).bDecoded);
        }
    }
}

// One marker stands for the whole kanji segment, not for each character. The digits after it come
// out right only if the decoder still steps over the segment's bits, 13 per character.
TEST(Decode, KanjiIsSkippedAndTheSegmentsAroundItDecode) {
    CTestSymbol symbol;
    // Two kanji in Shift JIS, then digits.
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "id:"}, {ETestMode::Kanji, "\x93\xfa\x96\x7b"}, {ETestMode::Numeric, "2026"}}, 2, 1, -1, symbol));
    const CDecodeResult result = DecodeMatrix(2, symbol.m_vModules);
    ASSERT_TRUE(result.bDecoded);
    EXPECT_EQ(result.strText, u"id:<SKIPPED>2026");
}

// Unlike kanji, a leading ECI segment refuses the whole symbol, even though a plain byte segment
// follows.
TEST(Decode, SymbolStartingWithEciFails) {
    CTestSymbol symbol;
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Eci, "26"}, {ETestMode::Byte, "eci"}}, 2, 1, -1, symbol));
    EXPECT_FALSE(DecodeMatrix(2, symbol.m_vModules).bDecoded);
}

// A symbol of version v is 17 + 4v modules wide. The sizes 17 and 181 follow that rule for
// versions 0 and 41, so there it is the version that is out of range; version 3 needs 29, not 25.
TEST(Decode, RefusesMatricesThatDoNotFitTheirVersion) {
    struct Case {
        const char* pszName;
        int nVersion;
        int nDimension;
        bool bModules;
    } cases[] = {
        {"version 0", 0, 17, true},
        {"version 41", 41, 181, true},
        {"dimension of another version", 3, 25, true},
        {"no matrix", 2, 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CQRCode code;
        code.m_nVersion = c.nVersion;
        code.m_nDimension = c.nDimension;
        if (c.bModules) code.m_pModules = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(c.nDimension * c.nDimension));
        EXPECT_FALSE(code.Decode());
    }
}

TEST(Decode, AnyNonZeroModuleValueReadsAsDark) {
    CTestSymbol symbol;
    ASSERT_TRUE(EncodeTestSymbol({{ETestMode::Byte, "values"}}, 1, 3, 2, symbol));
    std::vector<std::uint8_t> vModules(symbol.m_vModules);
    // Removing a mask by XOR with 1 would turn 255 into 254, still non-zero, so the decoder must
    // reduce a module to dark or light first.
    for (auto& m : vModules) m = m != 0 ? 255 : 0;  // a sampler that writes 255 for dark
    const CDecodeResult result = DecodeMatrix(1, vModules);
    EXPECT_TRUE(result.bDecoded);
    EXPECT_EQ(result.strText, u"values");
}
