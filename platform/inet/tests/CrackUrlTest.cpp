/*
 * Checks how InternetCrackUrlW splits an address, first over a table of good and bad addresses,
 * then over the ways a caller can ask for a part. The table test goes through a helper that
 * requests all six parts in roomy buffers and copies them into strings. The second test fills the
 * structure by hand to pin down buffer limits, pointer requests, refused arguments and explicit
 * lengths. Its steps reuse the same structures, so their order matters.
 */
#include "platform/inet/CrackUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Splits with every part asked for in buffers of 64 units.
struct CSplit {
    bool bOk = false;
    std::u16string strScheme, strHost, strUser, strPassword, strPath, strExtra;
    INTERNET_PORT nPort = 0;
};

// Each length goes in as the room in its buffer and comes back as the length of the part, which is
// why the strings are built from both.
CSplit Split(const std::u16string& strURL) {
    char16_t aBuffers[6][64];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    LPWSTR* appBuffers[] = {&parts.lpszScheme, &parts.lpszHostName, &parts.lpszUserName,
                            &parts.lpszPassword, &parts.lpszUrlPath, &parts.lpszExtraInfo};
    DWORD* apnLengths[] = {&parts.dwSchemeLength, &parts.dwHostNameLength, &parts.dwUserNameLength,
                           &parts.dwPasswordLength, &parts.dwUrlPathLength, &parts.dwExtraInfoLength};
    for (int i = 0; i < 6; ++i) {
        *appBuffers[i] = aBuffers[i];
        *apnLengths[i] = 64;
    }
    CSplit split;
    split.bOk = InternetCrackUrlW(strURL.c_str(), 0, 0, &parts) != FALSE;
    // The buffers are not initialised, so after a failure there may be nothing valid in them to
    // copy.
    if (!split.bOk) return split;
    split.strScheme.assign(parts.lpszScheme, parts.dwSchemeLength);
    split.strHost.assign(parts.lpszHostName, parts.dwHostNameLength);
    split.strUser.assign(parts.lpszUserName, parts.dwUserNameLength);
    split.strPassword.assign(parts.lpszPassword, parts.dwPasswordLength);
    split.strPath.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    split.strExtra.assign(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    split.nPort = parts.nPort;
    return split;
}

TEST(CrackUrl, SplitsAddressesIntoTheirParts) {
    struct Case {
        const char16_t* pszURL;
        bool bOk;
        const char16_t* pszHost;
        INTERNET_PORT nPort;
        const char16_t* pszPath;
        const char16_t* pszExtra;
    };
    // Without a port the scheme supplies it: 80, 443 or 21. A given port must be a whole number
    // from 1 to 65535, hence the refusals of 0, 65536 and "8x". The host keeps its capitals, and
    // the extra part runs from "?" to the end, fragment included.
    const Case aCases[] = {
        {u"http://www.example.com/a/b?q=1#f", true, u"www.example.com", 80, u"/a/b", u"?q=1#f"},
        {u"HTTPS://Example.COM", true, u"Example.COM", 443, u"", u""},
        {u"http://user:pw@host.example:8080/x", true, u"host.example", 8080, u"/x", u""},
        {u"http://[::1]:81/", true, u"[::1]", 81, u"/", u""},
        {u"ftp://files.example/?", true, u"files.example", 21, u"/", u"?"},
        {u"www.example.com/path", false, u"", 0, u"", u""},
        {u"www.example.com:8080/path", false, u"", 0, u"", u""},
        {u"http:///path", false, u"", 0, u"", u""},
        {u"http://host:0/", false, u"", 0, u"", u""},
        {u"http://host:65536/", false, u"", 0, u"", u""},
        {u"http://host:8x/", false, u"", 0, u"", u""},
        {u"http://ho st/", false, u"", 0, u"", u""},
        {u"http://[::1/", false, u"", 0, u"", u""},
        {u"", false, u"", 0, u"", u""},
    };
    for (const Case& c : aCases) {
        // Copying unit by unit narrows the address correctly because the table holds ASCII alone.
        SCOPED_TRACE(std::string(c.pszURL, c.pszURL + std::char_traits<char16_t>::length(c.pszURL)));
        const CSplit split = Split(c.pszURL);
        ASSERT_EQ(split.bOk, c.bOk);
        // For a refused address the expected parts are placeholders and are not compared.
        if (!c.bOk) continue;
        EXPECT_EQ(split.strHost, c.pszHost);
        EXPECT_EQ(split.nPort, c.nPort);
        EXPECT_EQ(split.strPath, c.pszPath);
        EXPECT_EQ(split.strExtra, c.pszExtra);
    }
    const CSplit split = Split(u"http://user:pw@host.example/");
    EXPECT_EQ(split.strUser, u"user");
    EXPECT_EQ(split.strPassword, u"pw");
    EXPECT_EQ(split.strScheme, u"http");
}

TEST(CrackUrl, HonoursBufferSizesAndPointerRequests) {
    const std::u16string strURL = u"http://host.example/path";
    // Exactly room for the host and its terminator.
    char16_t szHost[13];
    // Parts left at null with length zero are not asked for, so the host is the single part
    // requested here.
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = szHost;
    parts.dwHostNameLength = 13;
    ASSERT_TRUE(InternetCrackUrlW(strURL.c_str(), 0, 0, &parts));
    EXPECT_EQ(std::u16string(szHost), u"host.example");
    EXPECT_EQ(parts.dwHostNameLength, 12u);
    // One unit less fails and leaves the structure as it was.
    parts.dwHostNameLength = 12;
    // "host.example" has 12 units and needs a 13th for its terminator, so room for 12 is too
    // little.
    EXPECT_FALSE(InternetCrackUrlW(strURL.c_str(), 0, 0, &parts));
    EXPECT_EQ(parts.dwHostNameLength, 12u);
    // A null buffer with a length asks for a pointer into the address.
    URL_COMPONENTSW pointers{};
    pointers.dwStructSize = sizeof pointers;
    pointers.dwUrlPathLength = 1;
    ASSERT_TRUE(InternetCrackUrlW(strURL.c_str(), 0, 0, &pointers));
    EXPECT_EQ(pointers.lpszUrlPath, strURL.c_str() + 19);
    EXPECT_EQ(pointers.dwUrlPathLength, 5u);
    // A wrong structure size or flags are refused.
    pointers.dwStructSize = 60;
    EXPECT_FALSE(InternetCrackUrlW(strURL.c_str(), 0, 0, &pointers));
    // The host buffer still stands at the length that was too small, but this call is refused for
    // its flags value of 1 in any case.
    EXPECT_FALSE(InternetCrackUrlW(strURL.c_str(), 0, 1, &parts));
    // An explicit length ends the address there.
    parts.dwHostNameLength = 13;
    ASSERT_TRUE(InternetCrackUrlW(strURL.c_str(), 11, 0, &parts));
    EXPECT_EQ(std::u16string(szHost), u"host");
}

}  // namespace
