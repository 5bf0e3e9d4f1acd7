/*
 * Checks how a host setting is split into name and port, and how the product server and resolver
 * addresses follow from environment variables, with built-in defaults when a variable is unset or
 * malformed.
 */
#include "net/ServerHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ServerHostTest, SplitsHostAndPortAndRefusesAnythingElse) {
    // The port defaults to 80 and must lie between 1 and 65535. An IPv6 address needs its
    // brackets, since in "::1" the port's colon couldn't be told apart.
    struct Case {
        const char16_t* pszValue;
        const char16_t* pszName;  // null: refused
        std::uint16_t nPort;
    } cases[] = {
        {u"moxel.example", u"moxel.example", 80},
        {u"127.0.0.1:8080", u"127.0.0.1", 8080},
        {u"[::1]:65535", u"[::1]", 65535},
        {u"[::1]", u"[::1]", 80},
        {u"host:0", nullptr, 0},
        {u"host:65536", nullptr, 0},
        {u"host:", nullptr, 0},
        {u":80", nullptr, 0},
        {u"::1", nullptr, 0},
        {u"a/b", nullptr, 0},
        {u"user@host", nullptr, 0},
        {u"host:80/x", nullptr, 0},
        {u"[::1]x", nullptr, 0},
        {u"[g::1]", nullptr, 0},
        {u"", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so a refusal that still wrote to either output would
        // be noticed.
        std::u16string strName = u"untouched";
        std::uint16_t nPort = 1;
        EXPECT_EQ(SplitHostPort(c.pszValue, &strName, &nPort), c.pszName != nullptr);
        EXPECT_EQ(strName, c.pszName != nullptr ? c.pszName : u"untouched");
        EXPECT_EQ(nPort, c.pszName != nullptr ? c.nPort : 1);
    }
}

TEST(ServerHostTest, MalformedSettingsFallBackToTheDefaults) {
    ::setenv("MOXEL_SERVER", "127.0.0.1:8123", 1);
    ::setenv("MOXEL_RESOLVER", "evil.example/path?", 1);
    EXPECT_EQ(GetProductServerHost(), u"127.0.0.1:8123");
    EXPECT_EQ(GetProductServerAddress(u"/m/help"), u"http://127.0.0.1:8123/m/help");
    // The slash makes the setting more than a host, so it is ignored as a whole.
    EXPECT_EQ(GetResolverHost(), u"resolver.moxel.example");
    ::unsetenv("MOXEL_SERVER");
    ::unsetenv("MOXEL_RESOLVER");
    EXPECT_EQ(GetProductServerHost(), u"moxel.example");
}

}  // namespace
