/*
 * Checks how the server's update text becomes a download address: ReadUpdateLine gets a version
 * number and a package name from the text, and FindNewerVersion compares that number with the
 * program's own and writes the address only if the name can safely end it.
 */
#include "net/UpdateFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char16_t kHost[] = u"127.0.0.1:8080";
// "http://127.0.0.1:8080/download/" leaves this much of the address for the name.
constexpr std::size_t kRoomForName = kDownloadAddressChars - 1 - 31;

std::string Narrow(const char16_t* psz) {
    std::string str;
    for (; *psz != u'\0'; ++psz) str += static_cast<char>(*psz);
    return str;
}

TEST(UpdateFileTest, NewerVersionsAndSafeNamesOfferTheDownload) {
    // The number is (major * 10 + minor) * 10000 + build, so 1.10.0 and 2.0.0 are both 200000. The
    // text with a null character inside is built with an explicit length, as a plain literal would
    // end there.
    struct Case {
        std::string strText;
        const char* pszPackage;  // null: no update
    } cases[] = {
        {"1.4.263 x.cab", nullptr},
        {"1.4.264 x.cab", "x.cab"},
        {"1.10.0 a.cab", "a.cab"},             // (10 + 10) * 10000
        {"2.0.0 a.cab", "a.cab"},
        {"0.9.99999 a.cab", "a.cab"},          // 90000 + 99999 = 189999
        {"0.9.99998 a.cab", "a.cab"},
        {"1.4.262 a.cab", nullptr},
        {" \t1.4.264\tx.cab\r\nnotes for this version", "x.cab"},
        {"1.4.264 Moxel_1-4.264.CAB\n", "Moxel_1-4.264.CAB"},
        {"+1.+4.+264 x.cab", "x.cab"},
        {"1.4.264x.cab", "x.cab"},             // the blank of the format may match nothing
        {std::string("1.4.264 x.cab\0and more", 21), "x.cab"},
        // Not a number first: every part counts as 0.
        {"version 1.4.264 x.cab", nullptr},
        {"", nullptr},
        {"1.4", nullptr},
        {"-1.4.264 x.cab", nullptr},
        {"99999999999.0.0 a.cab", nullptr},     // beyond a 32-bit number
        {"1.99999999999.0 a.cab", nullptr},
        // Newer, but the name cannot end an address.
        {"1.4.264", nullptr},
        {"1.4.264 \n", nullptr},
        {"1.4.264 a/b.cab", nullptr},
        {"1.4.264 ../b.cab", nullptr},
        {"1.4.264 a b.cab", nullptr},
        {"1.4.264 a.cab?x=1", nullptr},
        {"1.4.264 a%2F.cab", nullptr},
        {"1.4.264 ..", nullptr},
        {"1.4.264 .", nullptr},
        {"1.4.264 \xD1\x85.cab", nullptr},
        {"1.4.264 " + std::string(kRoomForName, 'n'), ""},
        {"1.4.264 " + std::string(kRoomForName + 1, 'n'), nullptr},
        {"1.4.264 " + std::string(kPackageNameChars, 'n'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strText);
        // Eight characters more than the function may use, filled with '#' to show a write past
        // the limit.
        char16_t szAddress[kDownloadAddressChars + 8];
        std::fill(std::begin(szAddress), std::end(szAddress), u'#');
        const bool bNewer = FindNewerVersion(c.strText, kHost, szAddress);
        ASSERT_EQ(bNewer, c.pszPackage != nullptr);
        if (!bNewer) {
            // A refusal must leave the caller's buffer as it was, not half written.
            EXPECT_EQ(szAddress[0], u'#');
            continue;
        }
        // An empty entry in the table stands for the longest name that fits, which depends on a
        // constant and is built here.
        const std::string strPackage = *c.pszPackage != '\0' ? c.pszPackage : std::string(kRoomForName, 'n');
        EXPECT_EQ(Narrow(szAddress), "http://127.0.0.1:8080/download/" + strPackage);
        EXPECT_EQ(szAddress[kDownloadAddressChars], u'#');
    }
}

TEST(UpdateFileTest, VersionNumbersAreReadAsScanfReadsThem) {
    // Parts that can't be read count as 0: "3.x" is (30 + 0) * 10000 = 300000. In "1 .4.263" the
    // blank stands where the format wants a dot, so reading stops after the 1 and gives 100000.
    struct Case {
        const char* pszText;
        std::int64_t nVersion;
        const char* pszPackage;
    } cases[] = {
        {"1.4.263 x.cab", 140263, "x.cab"},
        {"1.10.0", 200000, ""},
        {"3", 300000, ""},
        {"3.x", 300000, ""},
        {"1 .4.263 x.cab", 100000, ""},
        {"1. 4. 263 x.cab", 140263, "x.cab"},  // %d skips white space before its number
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        CUpdateLine line;
        // Succeeds even for "abc"; text without a number is version 0, not an error.
        ASSERT_TRUE(ReadUpdateLine(c.pszText, &line));
        EXPECT_EQ(line.nVersion, c.nVersion);
        EXPECT_EQ(line.package, c.pszPackage);
    }
    EXPECT_EQ(kOwnVersion, 140263);
}

}  // namespace
