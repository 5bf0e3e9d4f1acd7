#include "tools/server/ProductServer.h"

#include "tools/testsupport/Poll.h"
#include "tools/testsupport/RawHttp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// POSIX leaves this declaration to the program; the tool test passes it on so that the child
// inherits the environment.
extern char** environ;

namespace {

class ProductServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    // The result is false when no response arrived at all, so callers assert it before they read
    // status or body.
    httplib::Result Get(const std::string& strTarget, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", m_server.Port());
        return client.Get(strTarget.c_str(), headers);
    }

    CProductServer m_server;
};

TEST(RedirectTargetTest, DecodesHttpAddressesAndRefusesTheRest) {
    // Accepted addresses come back decoded once, with the scheme's case kept. In "%zz%4" neither
    // part is a percent sign with two hex digits, so both stay as written. A decoded line break or
    // space refuses the whole address, as do another scheme, no scheme and a missing host.
    struct Case {
        const char* pszEncoded;
        const char* pszAddress;  // null: refused
    } cases[] = {
        {"http%3A%2F%2Fa.example%2Fp%3Fq%3D1%26b%3D2%23top", "http://a.example/p?q=1&b=2#top"},
        {"HTTPS%3A%2F%2Fa.example", "HTTPS://a.example"},
        // Unencoded, as a scanner that appends the address raw would send it.
        {"http://a.example/?q=1&b=2", "http://a.example/?q=1&b=2"},
        {"http%3A%2F%2Fa.example%2F%D0%BF", "http://a.example/\xD0\xBF"},
        {"http%3A%2F%2Fa.example%2F%zz%4", "http://a.example/%zz%4"},
        {"file%3A%2F%2F%2Fetc%2Fpasswd", nullptr},
        {"javascript%3Aalert(1)", nullptr},
        {"moxel.example%2Fm%2Fhelp", nullptr},
        {"http%3A%2F%2F", nullptr},
        {"", nullptr},
        {"http%3A%2F%2Fa.example%0D%0ASet-Cookie%3A%20x%3D1", nullptr},
        {"http%3A%2F%2Fa.example%2Fa%20b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszEncoded);
        // A marker value, to show that a refused address leaves the output string alone.
        std::string strAddress = "untouched";
        EXPECT_EQ(DecodeRedirectTarget(c.pszEncoded, &strAddress), c.pszAddress != nullptr);
        EXPECT_EQ(strAddress, c.pszAddress != nullptr ? c.pszAddress : "untouched");
    }
}

TEST_F(ProductServerTest, RedirectsOnlyToWebAddresses) {
    // Read raw: an HTTP library would decode the Location it hands back.
    CRawAnswer answer;
    // "%2541" must become "%41": decoding a second time would turn it into "A" and change the
    // query.
    ASSERT_TRUE(RawHttpGet(m_server.Port(), "/url/http%3A%2F%2Fa.example%2Fp%3Fq%3D%2541%26b%3D2%23top", &answer));
    EXPECT_EQ(answer.nStatus, 302);
    EXPECT_EQ(answer.Header("Location"), "http://a.example/p?q=%41&b=2#top");
    // The last target carries an encoded line break; written into the Location header it would
    // start a header of its own, which the X-A check below would find.
    for (const char* pszTarget : {"/url/file%3A%2F%2F%2Fetc%2Fpasswd", "/url/", "/url/http%3A%2F%2Fx%0D%0AX-A%3A%201"}) {
        SCOPED_TRACE(pszTarget);
        ASSERT_TRUE(RawHttpGet(m_server.Port(), pszTarget, &answer));
        EXPECT_EQ(answer.nStatus, 400);
        EXPECT_EQ(answer.Header("Location"), "");
        EXPECT_EQ(answer.Header("X-A"), "");
    }
}

TEST_F(ProductServerTest, ServesPagesUpdateFileAndDynamicCodes) {
    m_server.SetUpdateText("1.4.264 x.cab");
    // Only "abc" is set here. The table also asks for "demo", which the server has to know by
    // itself.
    m_server.SetDynamicCode("abc", "http://a.example/?from=code");
    struct Case {
        const char* pszTarget;
        int nStatus;
        const char* pszInBody;
        const char* pszLocation;
    } cases[] = {
        {"/m/help", 200, "помощь", ""},
        {"/m/invite", 200, "пригласить", ""},
        {"/m/support", 200, "поддержка", ""},
        {"/download/winmobile.txt", 200, "1.4.264 x.cab", ""},
        {"/download/x.cab", 200, "x.cab", ""},
        {"/download/y.cab", 404, "", ""},
        {"/dynamic/get.php?id=abc", 302, "", "http://a.example/?from=code"},
        {"/dynamic/get.php?id=demo", 302, "", "https://example.org/"},
        {"/dynamic/get.php?id=nothing", 404, "Такого кода нет", ""},
        {"/elsewhere", 404, "Такой страницы нет", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTarget);
        // The client does not follow redirects unless told to, so the 302 and its Location can be
        // checked directly.
        httplib::Result result = Get(c.pszTarget);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.nStatus);
        EXPECT_NE(result->body.find(c.pszInBody), std::string::npos) << result->body;
        EXPECT_EQ(result->get_header_value("Location"), c.pszLocation);
    }
    // The text is replaced while the server runs, and the next request must already see the
    // change.
    m_server.SetUpdateText("");
    httplib::Result result = Get("/download/winmobile.txt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
}

TEST_F(ProductServerTest, KeepsEveryLogRecordInOrder) {
    std::vector<std::string> vSunk;
    // The sink refers to a local that is gone before the fixture's server is, so no log request
    // may follow the end of the test body.
    m_server.SetRecordSink([&vSunk](const CProductServer::CLogRecord& record) { vSunk.push_back(record.m_strTarget); });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Get("/log/add/5/Tag/?data=" + std::to_string(i) + "%20x", {{"User-Agent", "Moxel Scanner"}}));
    ASSERT_TRUE(Get("/m/help"));
    const std::vector<CProductServer::CLogRecord> vRecords = m_server.LogRecords();
    // Fatal on a mismatch, because the loop below indexes the records.
    ASSERT_EQ(vRecords.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The target is kept as it was sent, query included and "%20" not decoded.
        EXPECT_EQ(vRecords[i].m_strTarget, "/log/add/5/Tag/?data=" + std::to_string(i) + "%20x");
        EXPECT_EQ(vRecords[i].m_strUserAgent, "Moxel Scanner");
    }
    EXPECT_EQ(vSunk.size(), 3u);
    // The page request counts as a request but leaves no log record: four against three.
    EXPECT_EQ(m_server.Requests().size(), 4u);
    EXPECT_EQ(m_server.HostPort().rfind("127.0.0.1:", 0), 0u);
}

// The tool itself, as the README runs it: on a free loopback port, ended by a signal.
TEST(ProductServerToolTest, ListensOnLoopbackPrintsRecordsAndEndsOnSignal) {
    int aPipe[2];
    ASSERT_EQ(::pipe(aPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the child drops the read end
    // it has no use for.
    posix_spawn_file_actions_adddup2(&actions, aPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, aPipe[0]);
    // Port 0 lets the system choose; the tool's first line says which port it got.
    const char* apArgs[] = {MOXEL_SERVER_PATH, "--port", "0", "--update", "1.4.264 x.cab", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, MOXEL_SERVER_PATH, &actions, nullptr, const_cast<char**>(apArgs), environ), 0);
    // The write end closed next is the parent's copy. While it stayed open, fgets would never see
    // end of file if the tool quit without printing.
    posix_spawn_file_actions_destroy(&actions);
    ::close(aPipe[1]);
    std::FILE* pOut = ::fdopen(aPipe[0], "r");
    char szLine[256] = {};
    // Blocks until the tool reports its port, so it also serves as the wait for the server to be
    // up. Output to a pipe is normally block-buffered, so the tool must flush each line.
    ASSERT_NE(std::fgets(szLine, sizeof szLine, pOut), nullptr);
    int nPort = 0;
    ASSERT_EQ(std::sscanf(szLine, "listening on http://127.0.0.1:%d", &nPort), 1) << szLine;

    httplib::Client client("127.0.0.1", nPort);
    httplib::Result result = client.Get("/download/winmobile.txt");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "1.4.264 x.cab");
    ASSERT_TRUE(client.Get("/log/add/1/AppVersion/?data=1.4.263", {{"User-Agent", "Moxel Scanner"}}));
    ASSERT_NE(std::fgets(szLine, sizeof szLine, pOut), nullptr);
    EXPECT_STREQ(szLine, "record /log/add/1/AppVersion/?data=1.4.263 agent=Moxel Scanner\n");

    ::kill(pid, SIGTERM);
    int nStatus = -1;
    // WNOHANG keeps the wait bounded by the poll. A normal exit with 0 shows that the tool handles
    // SIGTERM, since the default action would end it by signal.
    EXPECT_TRUE(PollUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    std::fclose(pOut);
}

}  // namespace
