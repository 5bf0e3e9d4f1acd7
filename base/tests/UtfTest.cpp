/*
 * Exercises the strict and the lossy conversions in both directions. The strict ones must
 * round-trip valid text and refuse malformed text without touching the output, while the lossy
 * ones must produce an exact number of U+FFFD for each kind of damage.
 */
#include "base/Utf.h"

#include <gtest/gtest.h>

namespace {

// The last case starts with a NUL unit, which has to survive because lengths come from the views
// and not from a terminator.
TEST(UtfTest, RoundTrips) {
    const std::u16string cases[] = {
        u"",
        u"Program Files\\Moxel",
        u"Ошибка инициализации",
        u"\U0001F600 and \u20AC",
        std::u16string(1, u'\0') + u"x",
    };
    for (const std::u16string& text : cases) {
        std::string utf8;
        ASSERT_TRUE(Utf16ToUtf8(text, &utf8));
        std::u16string back;
        ASSERT_TRUE(Utf8ToUtf16(utf8, &back));
        EXPECT_EQ(back, text);
    }
    // A round trip would also pass if both directions shared the same mistake, so one result is
    // compared with fixed bytes.
    std::string utf8;
    ASSERT_TRUE(Utf16ToUtf8(u"Да", &utf8));
    EXPECT_EQ(utf8, "\xD0\x94\xD0\xB0");
}

TEST(UtfTest, RefusesMalformedInput) {
    // Covers a high surrogate at the end of the text, a lone low one, and a high one followed by
    // an ordinary letter.
    const std::u16string badUtf16[] = {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)),
                                       std::u16string{char16_t(0xD800), u'a'}};
    for (const std::u16string& text : badUtf16) {
        std::string out = "kept";
        EXPECT_FALSE(Utf16ToUtf8(text, &out));
        EXPECT_EQ(out, "kept");
    }
    // In order: a stray continuation byte, overlong two-byte and three-byte forms, an encoded
    // surrogate, a value above U+10FFFF, a truncated sequence, and a byte that never starts one.
    const char* badUtf8[] = {"\x80", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xD0", "\xFF"};
    for (const char* psz : badUtf8) {
        SCOPED_TRACE(testing::PrintToString(std::string(psz)));
        std::u16string out = u"kept";
        EXPECT_FALSE(Utf8ToUtf16(psz, &out));
        EXPECT_EQ(out, u"kept");
    }
}

TEST(UtfTest, LossyFormsReplaceEachMaximalIllFormedSubpart) {
    struct Case {
        const char* pszName;
        std::string strUtf8;
        std::u16string strExpected;
    };
    // Some literals are split, as in "\x80" "b", because a hex escape would otherwise take the
    // following letter as another digit. In "mixed", F1 80 80, E1 80 and C2 are three separate
    // subparts, hence three U+FFFD before the "b".
    const Case cases[] = {
        {"well-formed text is unchanged", "\xD0\x94\xD0\xB0 \xF0\x9F\x98\x80", u"Да \U0001F600"},
        {"each stray continuation byte", "a\x80\x80" "b", u"a\uFFFD\uFFFDb"},
        {"a truncated sequence at the end is one", "a\xE2\x82", u"a\uFFFD"},
        {"a truncated four-byte start is one", "\xF1\x80\x80z", u"\uFFFDz"},
        {"overlong lead and its byte", "\xC0\x80z", u"\uFFFD\uFFFDz"},
        {"overlong three-byte form", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte form", "\xF0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that never start a sequence", "\xF5\xFF", u"\uFFFD\uFFFD"},
        {"lead byte before ASCII", "\xD0" "a", u"\uFFFDa"},
        // The example that Unicode gives for its recommended practice.
        {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Utf8ToUtf16Lossy(c.strUtf8), c.strExpected);
    }
    // The low surrogate comes first, so the two do not form a pair and each is replaced by its own
    // EF BF BD.
    const std::u16string lone{u'x', char16_t(0xDC00), char16_t(0xD800)};
    EXPECT_EQ(Utf16ToUtf8Lossy(lone), "x\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8Lossy(u"Да \U0001F600"), "\xD0\x94\xD0\xB0 \xF0\x9F\x98\x80");
}

} // namespace
