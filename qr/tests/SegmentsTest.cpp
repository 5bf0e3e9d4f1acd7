/*
 * Checks on hand-built bit streams how ParseSegments turns codewords into UTF-16 text, and on raw
 * bytes how AppendUtf8 treats ill-formed input. A case lists its fields as value and width, Stream
 * packs them into bits, and Parse decodes the resulting codewords into a marked buffer. Result and
 * text are compared apart, because text decoded before a failure or a cut-off is kept. The UTF-8
 * tests bypass Parse and set up a CTextWriter of their own.
 */
#include "qr/QRDecoding.h"
#include "tools/testsupport/BitStream.h"

#include <gtest/gtest.h>

#include <string>

using namespace qr;

namespace {

struct CParsed {
    bool bResult;
    std::u16string strText;
};

// nCapacity includes the terminating zero, so 10 leaves room for nine characters; the default is
// far beyond what the cases here write.
CParsed Parse(const std::vector<std::int32_t>& vData, int nVersion, std::size_t nCapacity = 8000) {
    std::vector<char16_t> vText(nCapacity + 1, u'#');  // one guard place past the end
    CTextWriter text(vText.data(), nCapacity);
    CParsed parsed;
    parsed.bResult = ParseSegments(vData, nVersion, text);
    EXPECT_EQ(vText[nCapacity], u'#') << "written past the buffer";
    parsed.strText = std::u16string(vText.data());
    // The string above ends at the first zero, so equal lengths also show that no zero landed
    // inside the text.
    EXPECT_EQ(parsed.strText.size(), text.Length());
    return parsed;
}

using Fields = std::vector<std::pair<std::uint32_t, int>>;  // (value, bits) in stream order

CBitStream Stream(const Fields& vFields) {
    CBitStream bits;
    for (auto [nValue, nBits] : vFields) bits.Append(nValue, nBits);
    return bits;
}

}  // namespace

TEST(Segments, DecodeEachModeAndTheirMixtures) {
    struct Case {
        const char* pszName;
        // A 4-bit mode, the count in the width of version 1 (10 bits numeric, 9 alphanumeric, 8
        // byte and kanji), then the groups. An alphanumeric pair is first * 45 + second in 11
        // bits: H is 17 and E is 14, so HE is 779.
        Fields vFields;
        std::size_t nPadTo;
        bool bResult;
        std::u16string strText;
    } cases[] = {
        {"numeric groups keep leading zeros",
         {{1, 4}, {8, 10}, {12, 10}, {345, 10}, {67, 7}, {0, 4}}, 19, true, u"01234567"},
        {"numeric single remaining digit",
         {{1, 4}, {4, 10}, {9, 10}, {7, 4}, {0, 4}}, 19, true, u"0097"},
        {"alphanumeric pairs in upper case",
         {{2, 4}, {11, 9}, {17 * 45 + 14, 11}, {21 * 45 + 21, 11}, {24 * 45 + 36, 11}, {32 * 45 + 24, 11}, {27 * 45 + 21, 11}, {13, 6}, {0, 4}},
         19, true, u"HELLO WORLD"},
        {"alphanumeric symbols",
         {{2, 4}, {9, 9}, {37 * 45 + 38, 11}, {39 * 45 + 40, 11}, {41 * 45 + 42, 11}, {43 * 45 + 44, 11}, {9, 6}, {0, 4}}, 19, true, u"$%*+-./:9"},
        {"byte segment of Cyrillic UTF-8",
         {{4, 4}, {6, 8}, {0xD0, 8}, {0x9C, 8}, {0xD0, 8}, {0xB8, 8}, {0xD1, 8}, {0x80, 8}, {0, 4}}, 19, true, u"Мир"},
        {"kanji is skipped, the numeric after it is kept",
         {{8, 4}, {2, 8}, {0x1AAA, 13}, {0x0123, 13}, {1, 4}, {2, 10}, {42, 7}, {0, 4}}, 19, true, u"<SKIPPED>42"},
        {"empty kanji segment still leaves its marker",
         {{8, 4}, {0, 8}, {0, 4}}, 19, true, u"<SKIPPED>"},
        {"a zero byte is left out, the text after it kept",
         {{4, 4}, {3, 8}, {'a', 8}, {0, 8}, {'b', 8}, {0, 4}}, 19, true, u"ab"},
        {"byte then alphanumeric then numeric",
         {{4, 4}, {2, 8}, {'h', 8}, {'i', 8}, {2, 4}, {1, 9}, {36, 6}, {1, 4}, {3, 10}, {123, 10}, {0, 4}}, 19, true, u"hi 123"},
        {"padding after the terminator is never read",
         {{1, 4}, {1, 10}, {5, 4}, {0, 4}}, 19, true, u"5"},
        {"no terminator: fewer than 4 bits left ends the text",
         {{1, 4}, {2, 10}, {55, 7}, {7, 3}}, 0, true, u"55"},
        {"ECI at the start fails", {{7, 4}, {26, 8}, {4, 4}, {1, 8}, {'a', 8}}, 19, false, u""},
        {"structured append fails after the text before it", {{1, 4}, {1, 10}, {5, 4}, {3, 4}, {0, 16}}, 19, false, u"5"},
        {"FNC1 fails", {{5, 4}, {1, 4}, {1, 10}, {5, 4}}, 19, false, u""},
        {"undefined mode fails", {{15, 4}}, 19, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CBitStream bits = Stream(c.vFields);
        // Zero in nPadTo takes the bare codewords, as padding would hide a missing terminator: 4 +
        // 10 + 7 + 3 = 24 bits fill three codewords, and the three bits left after 55 are too few
        // for a mode.
        const CParsed parsed = Parse(c.nPadTo != 0 ? bits.PaddedCodewords(c.nPadTo) : bits.Codewords(), 1);
        EXPECT_EQ(parsed.bResult, c.bResult);
        EXPECT_EQ(parsed.strText, c.strText);
    }
}

// The versions sit on the edges of the ranges: 9 and 10, 26 and 27, and the last, 40. The numeric
// count widens at both edges, the byte count only at the first.
TEST(Segments, CountWidthsGrowWithTheVersion) {
    struct Case {
        int nVersion;
        int nNumericWidth;
        int nByteWidth;
    } cases[] = {{9, 10, 8}, {10, 12, 16}, {26, 12, 16}, {27, 14, 16}, {40, 14, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        CBitStream bits;
        bits.Append(1, 4);
        // A count read in the wrong width shifts the bits after it, so getting 99z back needs both
        // widths right.
        bits.Append(2, c.nNumericWidth);
        bits.Append(99, 7);
        bits.Append(4, 4);
        bits.Append(1, c.nByteWidth);
        bits.Append('z', 8);
        bits.Append(0, 4);
        const CParsed parsed = Parse(bits.PaddedCodewords(40), c.nVersion);
        EXPECT_TRUE(parsed.bResult);
        EXPECT_EQ(parsed.strText, u"99z");
    }
}

// A stream whose last segment ends on its very last bit keeps its last group.
TEST(Segments, DataEndingOnTheLastBitKeepsTheLastGroup) {
    struct Case {
        const char* pszName;
        Fields vFields;
        std::u16string strText;
    } cases[] = {
        {"numeric remainder digit", {{4, 4}, {1, 8}, {'x', 8}, {1, 4}, {4, 10}, {123, 10}, {4, 4}}, u"x1234"},
        {"alphanumeric pair", {{2, 4}, {2, 9}, {10 * 45 + 11, 11}}, u"AB"},
        {"alphanumeric single", {{1, 4}, {2, 10}, {42, 7}, {2, 4}, {1, 9}, {10, 6}}, u"42A"},
        {"byte", {{8, 4}, {0, 8}, {4, 4}, {1, 8}, {'q', 8}}, u"<SKIPPED>q"},
        {"kanji", {{8, 4}, {4, 8}, {1, 13}, {2, 13}, {3, 13}, {4, 13}}, u"<SKIPPED>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CBitStream bits = Stream(c.vFields);
        // Spare bits in the last codeword would leave room behind the last group and defeat the
        // case. The numeric one has 4 + 8 + 8 + 4 + 10 + 10 + 4 = 48 bits, exactly six codewords.
        ASSERT_EQ(bits.BitCount() % 8, 0u);
        const CParsed parsed = Parse(bits.Codewords(), 1);
        EXPECT_TRUE(parsed.bResult);
        EXPECT_EQ(parsed.strText, c.strText);
    }
}

// Running out of data ends the text without failing. With a count of 9 digits, the group 123 is
// kept and the 8 bits after it are too few for another. A cut-off kanji segment leaves no marker,
// though a complete one does, even when empty.
TEST(Segments, SegmentsRunningPastTheDataKeepWhatWasRead) {
    struct Case {
        const char* pszName;
        Fields vFields;
        std::u16string strText;
    } cases[] = {
        {"numeric count beyond the data", {{1, 4}, {9, 10}, {123, 10}, {0, 8}}, u"123"},
        {"alphanumeric count beyond the data", {{2, 4}, {5, 9}, {10 * 45 + 11, 11}, {0, 8}}, u"AB"},
        {"byte count beyond the data keeps the bytes read", {{4, 4}, {200, 8}, {'o', 8}, {'k', 8}, {0, 4}}, u"ok"},
        {"byte count beyond the data inside a UTF-8 sequence", {{4, 4}, {9, 8}, {'a', 8}, {0xD0, 8}, {0, 4}}, u"a\uFFFD"},
        {"kanji count beyond the data appends nothing", {{8, 4}, {4, 8}, {0, 13}, {0, 7}}, u""},
        {"count field itself cut off", {{1, 4}, {1, 4}}, u""},
        {"group cut off", {{1, 4}, {3, 10}, {0, 2}}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const CBitStream bits = Stream(c.vFields);
        const CParsed parsed = Parse(bits.Codewords(), 1);
        EXPECT_TRUE(parsed.bResult);
        EXPECT_EQ(parsed.strText, c.strText);
    }
}

TEST(Segments, TextStopsAtTheBufferEnd) {
    // 60 digits into a buffer of 10 places: nine digits and the terminator.
    CBitStream bits;
    bits.Append(1, 4);
    bits.Append(60, 10);
    for (int i = 0; i < 20; ++i) bits.Append(999, 10);
    bits.Append(0, 4);
    const CParsed parsed = Parse(bits.PaddedCodewords(44), 2, 10);
    // A full buffer is no failure: the three groups that fit are kept.
    EXPECT_TRUE(parsed.bResult);
    EXPECT_EQ(parsed.strText, u"999999999");
}

// A lead byte and the valid continuations after it are replaced together, so E2 82 before z gives
// one U+FFFD. If the second byte is not allowed after that lead, the bytes are replaced singly: E0
// 80 AF gives three.
TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
    struct Case {
        const char* pszName;
        std::string strBytes;
        std::u16string strText;
    } cases[] = {
        {"ASCII", "abc", u"abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"é€😀"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"lead byte without its continuation", "\xC3z", u"\uFFFDz"},
        {"three-byte sequence cut after two", "\xE2\x82z", u"\uFFFDz"},
        {"overlong two-byte form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate code point", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead bytes", "\xF8\xFF", u"\uFFFD\uFFFD"},
        {"sequence cut at the end", "ok\xF0\x9F\x98", u"ok\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<char16_t> vText(32, u'#');
        CTextWriter text(vText.data(), vText.size() - 1);
        AppendUtf8(reinterpret_cast<const std::uint8_t*>(c.strBytes.data()), c.strBytes.size(), text);
        EXPECT_EQ(std::u16string(vText.data()), c.strText);
    }
}

TEST(Utf8, SurrogatePairIsNeverSplitAtTheBufferEnd) {
    std::vector<char16_t> vText(4, u'#');
    // One place goes to the letter and one to the terminator. The emoji needs two units and finds
    // a single place, so it is dropped whole.
    CTextWriter text(vText.data(), 3);
    const std::string strBytes = "a\xF0\x9F\x98\x80";
    AppendUtf8(reinterpret_cast<const std::uint8_t*>(strBytes.data()), strBytes.size(), text);
    EXPECT_EQ(std::u16string(vText.data()), u"a");
}
