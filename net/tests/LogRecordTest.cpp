/*
 * Checks the two formatters behind a log record: FormatLogMessage, which fills in a printf format,
 * and FormatLogPath, which joins a run id, a tag and the percent-encoded message into a request
 * path. Both write to a buffer the caller supplies and are expected to stay within
 * kLogBufferChars, terminator included. Narrow turns the UTF-16 path back into bytes for
 * comparison, and FormatInto builds the va_list that FormatLogMessage takes.
 */
#include "net/LogRecord.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The cast loses nothing on an encoded path, which is plain ASCII. The text must end in a null
// character, the only thing that stops the loop.
std::string Narrow(const char16_t* pszText) {
    std::string strOut;
    for (; *pszText != u'\0'; ++pszText) strOut += static_cast<char>(*pszText);
    return strOut;
}

void FormatInto(char* pszMessage, const char* pszFormat, ...) {
    std::va_list args;
    va_start(args, pszFormat);
    FormatLogMessage(pszMessage, pszFormat, args);
    va_end(args);
}

TEST(LogRecordTest, RequestPaths) {
    struct Case {
        const char* pszName;
        // Unsigned here but expected as a signed 32-bit number in the path: 0xFFFFFFFE is
        // 4294967294 unsigned and must appear as -2.
        std::uint32_t nRunId;
        const char* pszTag;
        const char* pszMessage;
        const char* pszExpected;
    } cases[] = {
        {"plain", 5000123, "DispSize", "176x220", "/log/add/5000123/DispSize/?data=176x220"},
        {"empty message", 7, "OrientationFlags", "", "/log/add/7/OrientationFlags/?data="},
        {"assertion", 7, "ASSERT", "m_hWnd == NULL, app\\Dialog.cpp(41)",
         "/log/add/7/ASSERT/?data=m_hWnd%20%3D%3D%20NULL%2C%20app%5CDialog.cpp%2841%29"},
        {"line breaks can't add header lines", 7, "ERROR", "a\r\nHost: evil", "/log/add/7/ERROR/?data=a%0D%0AHost%3A%20evil"},
        {"unreserved stay", 7, "T", "AZaz09-._~", "/log/add/7/T/?data=AZaz09-._~"},
        {"reserved go", 7, "T", "/?#&=+%", "/log/add/7/T/?data=%2F%3F%23%26%3D%2B%25"},
        {"tag encoded too", 7, "A B", "x", "/log/add/7/A%20B/?data=x"},
        {"UTF-8 bytes", 7, "OEMInfo", "\xD0\x92", "/log/add/7/OEMInfo/?data=%D0%92"},
        {"run id is signed", 0xFFFFFFFEu, "T", "x", "/log/add/-2/T/?data=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // With a non-zero fill, the terminator that Narrow stops at has to come from FormatLogPath
        // itself.
        std::vector<char16_t> vPath(kLogBufferChars, u'\x7F');
        FormatLogPath(vPath.data(), c.nRunId, c.pszTag, c.pszMessage);
        EXPECT_EQ(Narrow(vPath.data()), c.pszExpected);
    }
}

TEST(LogRecordTest, LongMessagesAreCutAtTheBuffers) {
    constexpr int kGuard = 64;
    std::string strLong(5000, 'x');

    // The 64 characters past the limit keep their '#' unless the formatter writes beyond
    // kLogBufferChars.
    std::vector<char> vMessage(kLogBufferChars + kGuard, '#');
    FormatInto(vMessage.data(), "%s", strLong.c_str());
    EXPECT_EQ(std::strlen(vMessage.data()), static_cast<std::size_t>(kLogBufferChars - 1));
    for (int i = kLogBufferChars; i < kLogBufferChars + kGuard; ++i) ASSERT_EQ(vMessage[i], '#') << i;

    struct Case {
        const char* pszName;
        char cFill;
        const char* pszUnit;  // what one character of the message becomes
    } cases[] = {{"plain", 'x', "x"}, {"escaped", ' ', "%20"}, {"two-digit", '\n', "%0A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // With the 21 characters of the path's prefix in front, this is too long even when nothing
        // in it needs escaping.
        std::string strMessage(kLogBufferChars - 1, c.cFill);
        std::vector<char16_t> vPath(kLogBufferChars + kGuard, u'#');
        FormatLogPath(vPath.data(), 1, "Tag", strMessage.c_str());
        std::string strPath = Narrow(vPath.data());
        ASSERT_LE(strPath.size(), static_cast<std::size_t>(kLogBufferChars - 1));
        for (int i = kLogBufferChars; i < kLogBufferChars + kGuard; ++i) ASSERT_EQ(vPath[i], u'#') << i;
        // The path is full up to less than one unit, and made of whole units only.
        const std::string strPrefix = "/log/add/1/Tag/?data=";
        ASSERT_EQ(strPath.compare(0, strPrefix.size(), strPrefix), 0);
        std::string strData = strPath.substr(strPrefix.size());
        std::size_t nUnit = std::strlen(c.pszUnit);
        // One more unit must not have fitted: for "%20" up to two characters may stay unused, for
        // a plain 'x' none.
        EXPECT_GT(strPath.size() + nUnit, static_cast<std::size_t>(kLogBufferChars - 1));
        // A cut inside an escape would leave a tail such as "%2", and the length would no longer
        // divide by three.
        ASSERT_EQ(strData.size() % nUnit, 0u);
        for (std::size_t i = 0; i < strData.size(); i += nUnit) ASSERT_EQ(strData.compare(i, nUnit, c.pszUnit), 0) << i;
    }
}

TEST(LogRecordTest, MessagesFollowPrintf) {
    char szMessage[kLogBufferChars];
    FormatInto(szMessage, "%dx%d", 176, 220);
    EXPECT_STREQ(szMessage, "176x220");
    FormatInto(szMessage, "%s, %s(%d)", "p != nullptr", "qr/QRCode.cpp", 41);
    EXPECT_STREQ(szMessage, "p != nullptr, qr/QRCode.cpp(41)");
}

}  // namespace
