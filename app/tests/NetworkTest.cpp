// The scanner's network side end to end: the real program, headless, against a
// real product server on a loopback port (or a peer that never answers), as a
// new user would meet it: the first run's records, the update check at start
// and on "Обновить", scanned web addresses and the menu's pages.

#include "app/tests/ProgramRun.h"
#include "tools/testsupport/LoopbackServer.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/WebTestBed.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr char kMenuInvite[] = "key right-soft\nkey down\nkey enter\n";
constexpr char kMenuUpdate[] = "key right-soft\nkey down\nkey down\nkey down\nkey enter\n";
constexpr char kMenuHelp[] = "key right-soft\nkey up\nkey right\n";  // "Помощь" highlighted
constexpr char kBackInFront[] = "wait 500\nforeground moxel\n";
constexpr char kNewerBox[] = "Доступна новая версия программы, скачать?";
constexpr char kNoNewerBox[] = "Нет более новой версии программы";

class NetworkTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        m_pBed = std::make_unique<CWebTestBed>(m_pathDir);
        ASSERT_TRUE(m_pBed->Started());
    }
    void TearDown() override {
        m_pBed.reset();
        CProgramTest::TearDown();
    }

    std::vector<std::string> UpdateFileRequests() const {
        std::vector<std::string> v;
        for (const std::string& strTarget : m_pBed->m_server.Requests())
            if (strTarget == "/download/winmobile.txt") v.push_back(strTarget);
        return v;
    }

    std::unique_ptr<CWebTestBed> m_pBed;
};

// "/log/add/<run>/<tag>/?data=<message>", the message percent-encoded.
struct CRecord {
    std::string strRun, strTag, strData;
};
bool ParseRecord(const std::string& strTarget, CRecord* pRecord) {
    static const std::regex s_record(R"(/log/add/(-?[0-9]+)/([A-Za-z]+)/\?data=((?:[A-Za-z0-9._~-]|%[0-9A-F]{2})*))");
    std::smatch match;
    if (!std::regex_match(strTarget, match, s_record)) return false;
    *pRecord = {match[1], match[2], match[3]};
    return true;
}

TEST_F(NetworkTest, AFirstRunSendsItsRecordsInOrderAndALaterRunNone) {
    Install();
    // The tutorial of a first run shows after the splash.
    CRun run = Run("expect Далее 15000\nwait 500\nquit\n", "", "first");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    // The log's destructor lets the upload finish its queue before the program ends.
    const std::vector<CProductServer::CLogRecord> vRecords = m_pBed->m_server.LogRecords();
    std::vector<std::string> vTags;
    std::string strRun;
    for (const CProductServer::CLogRecord& record : vRecords) {
        CRecord parsed;
        ASSERT_TRUE(ParseRecord(record.m_strTarget, &parsed)) << record.m_strTarget;
        EXPECT_EQ(record.m_strUserAgent, "Moxel Scanner");
        if (strRun.empty()) strRun = parsed.strRun;
        EXPECT_EQ(parsed.strRun, strRun) << "one run identifier for the whole run";
        if (parsed.strTag == "AppVersion") {
            EXPECT_EQ(parsed.strData, "1.4.263");
        }
        if (parsed.strTag == "DispSize") {
            EXPECT_EQ(parsed.strData, "240x320");
        }
        vTags.push_back(parsed.strTag);
    }
    // Each of these tags is recorded at least once; the first of each comes in this order.
    const std::vector<std::string> vOrder = {"AppVersion",    "OSVersion", "OEMInfo",  "DispSize", "DisplayOrientation",
                                             "CaptureFormat", "CanFocus",  "CanZoom"};
    std::vector<std::string> vFirsts;
    for (const std::string& strTag : vTags)
        if (std::find(vOrder.begin(), vOrder.end(), strTag) != vOrder.end() &&
            std::find(vFirsts.begin(), vFirsts.end(), strTag) == vFirsts.end())
            vFirsts.push_back(strTag);
    EXPECT_EQ(vFirsts, vOrder);

    // A later run: no record, and its one request is the update check.
    const std::size_t nRequests = m_pBed->m_server.Requests().size();
    run = Run("expect Меню 15000\nwait 500\nquit\n", "", "later");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    EXPECT_EQ(m_pBed->m_server.LogRecords().size(), vRecords.size());
    const std::vector<std::string> vRequests = m_pBed->m_server.Requests();
    ASSERT_EQ(vRequests.size(), nRequests + 1);
    EXPECT_EQ(vRequests.back(), "/download/winmobile.txt");
}

TEST_F(NetworkTest, AServerThatNeverAnswersCannotHoldTheProgram) {
    CLoopbackServer silent([](const std::string&, std::string*) { return false; });
    SetEnv("MOXEL_SERVER", silent.HostPort());
    Install();  // a first run: the upload and the update check both wait on it
    CRun run = Run("expect Далее 15000\nwait 500\nquit\n");
    // The program ended by itself (the harness kills it only after minutes), and
    // under the sanitizers its leak check found every queued record freed.
    EXPECT_EQ(run.m_nExit, 0) << run.m_strErr;
    EXPECT_GE(silent.Connections(), 1);
    EXPECT_TRUE(PollUntil([&] { return silent.AbandonedByClient() == silent.Connections(); }));
}

TEST_F(NetworkTest, ANewerVersionIsOfferedAndOkOpensItsDownloadAndEnds) {
    m_pBed->m_server.SetUpdateText("1.4.264 x.cab");
    InstallLaterRun();
    // Offered at start without asking; Cancel leaves the program as it was,
    // "Обновить" offers it again, and OK opens the download and ends the program.
    // The box can come before the three-second splash has gone, which would take the keys.
    CRun run = Run("expect \"" + std::string(kNewerBox) + "\" 20000\ndump\nanswer cancel\nwait 3500\ndump\n" +
                   kMenuUpdate + "expect \"" + kNewerBox + "\" 20000\nanswer ok\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    ASSERT_EQ(vDumps.size(), 2u);
    EXPECT_NE(vDumps[0].find("caption=\"Обновление\""), std::string::npos) << vDumps[0];
    EXPECT_EQ(vDumps[1].find("messagebox"), std::string::npos) << vDumps[1];
    const std::string strDownload = "http://" + m_pBed->Host() + "/download/x.cab";
    EXPECT_EQ(m_pBed->m_builtIn.Opened(), std::vector<std::string>{strDownload});
    EXPECT_TRUE(m_pBed->m_desktop.Opened().empty());
    CRawAnswer answer;
    ASSERT_TRUE(m_pBed->Follow(strDownload, &answer));
    EXPECT_EQ(answer.nStatus, 200);
}

TEST_F(NetworkTest, NoNewerVersionIsSilentAtStartAndToldOnRequest) {
    struct Case {
        const char* pszName;
        const char* pszText;  // null: the server is down
    } cases[] = {
        {"the same version", "1.4.263 x.cab"},
        {"a server that is down", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (c.pszText != nullptr) {
            m_pBed->m_server.SetUpdateText(c.pszText);
        } else {
            m_pBed->m_server.Stop();
        }
        InstallLaterRun();
        const std::size_t nChecks = UpdateFileRequests().size();
        // The check at start is answered before the menu is used, or its result
        // answers the request: either way one box, and none before.
        CRun run = Run("expect Меню 15000\nwait 3500\ndump\n" + std::string(kMenuUpdate) + "expect \"" + kNoNewerBox +
                       "\" 20000\ndump\nanswer ok\nwait 1500\ndump\nquit\n", "", c.pszText ? "same" : "down");
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        std::vector<std::string> vDumps = Dumps(run.m_strOut);
        ASSERT_EQ(vDumps.size(), 3u);
        EXPECT_EQ(vDumps[0].find("messagebox"), std::string::npos) << vDumps[0];
        EXPECT_NE(vDumps[1].find("caption=\"Обновление\""), std::string::npos) << vDumps[1];
        EXPECT_EQ(vDumps[2].find("messagebox"), std::string::npos) << vDumps[2];
        if (c.pszText != nullptr) {
            EXPECT_EQ(UpdateFileRequests().size(), nChecks + 2);
        }
        EXPECT_TRUE(m_pBed->m_builtIn.Opened().empty());
    }
}

TEST_F(NetworkTest, TheMenusPagesOpenOnTheProductServer) {
    InstallLaterRun();
    CRun run = Run("expect Меню 15000\n" + std::string(kMenuInvite) + kBackInFront + kMenuHelp + "key enter\n" +
                   kBackInFront + kMenuHelp + "key up\nkey enter\nwait 500\nquit\n");
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    const std::vector<std::string> vOpened = m_pBed->m_builtIn.Opened();
    const std::vector<std::string> vPaths = {"/m/invite", "/m/help", "/m/support"};
    ASSERT_EQ(vOpened.size(), vPaths.size());
    for (std::size_t i = 0; i < vPaths.size(); ++i) {
        EXPECT_EQ(vOpened[i], "http://" + m_pBed->Host() + vPaths[i]);
        CRawAnswer answer;
        ASSERT_TRUE(m_pBed->Follow(vOpened[i], &answer));
        EXPECT_EQ(answer.nStatus, 200);
        EXPECT_NE(answer.strBody.find("<title>Moxel"), std::string::npos);
    }
}

TEST_F(NetworkTest, ScannedAddressesOpenThroughTheRedirectOrAtOnce) {
    struct Case {
        const char* pszName;
        std::string strCode;
        std::string strKeys;     // the results dialog's "Перейти", or nothing for an address that opens at once
        int nStatus;             // what following the opened address gives
        std::string strLocation;
    } cases[] = {
        {"a web address comes back whole", "http://a.example/p?q=1&b=2#top", "expect Назад 20000\nkey enter\n", 302,
         "http://a.example/p?q=1&b=2#top"},
        {"a local file is refused", "urlto:file:///etc/passwd", "expect Назад 20000\nkey enter\n", 400, ""},
        {"the product server's own page opens at once", "urlto:" + m_pBed->Host() + "/m/help", "", 200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        InstallLaterRun();
        ShowCodes({c.strCode}, 60000);
        const std::size_t nBefore = m_pBed->m_builtIn.Opened().size();
        // An address that opens at once shows nothing to wait for: the program
        // stays a while, and the browser's start is waited for below.
        const std::string strScript =
            c.strKeys.empty() ? "expect Меню 15000\nwait 12000\nquit\n" : c.strKeys + "wait 500\nquit\n";
        CRun run = Run(strScript, "", std::to_string(nBefore));
        ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
        const std::string strOpened = CWebTestBed::Opened(m_pBed->m_builtIn, nBefore + 1);
        if (c.strKeys.empty()) {
            EXPECT_EQ(strOpened, "http://" + m_pBed->Host() + "/m/help");
            EXPECT_EQ(run.m_strOut.find("Ссылка"), std::string::npos) << "no results dialog";
        }
        CRawAnswer answer;
        ASSERT_TRUE(m_pBed->Follow(strOpened, &answer)) << strOpened;
        EXPECT_EQ(answer.nStatus, c.nStatus);
        EXPECT_EQ(answer.Header("Location"), c.strLocation);
    }
    EXPECT_TRUE(m_pBed->m_desktop.Opened().empty());
}

}  // namespace
