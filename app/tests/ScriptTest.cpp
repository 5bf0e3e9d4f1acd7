// The real program, headless, driven through its automation interface on a
// device root of its own, as a new user would drive it. Screenshots are kept
// in the build folder (screenshots/) for people to look at.

#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the splash alone takes three seconds, and sanitizers slow things.
constexpr int kRunTimeoutSeconds = 120;

struct CRun {
    int m_nExit = -1;
    std::string m_strOut;
    std::string m_strErr;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string strName = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
        for (char& c : strName)
            if (c == '/') c = '_';
        m_pathDir = fs::temp_directory_path() / ("moxel-script-" + std::to_string(getpid()) + "-" + strName);
        fs::remove_all(m_pathDir);
        fs::create_directories(m_pathDir / "root");
        fs::create_directories(MOXEL_ARTEFACTS);
    }
    void TearDown() override { fs::remove_all(m_pathDir); }

    // Runs the program with the script (none when empty) and extra arguments.
    CRun Run(const std::string& strScript, const std::string& strArgs = "", const std::string& strTag = "run") {
        fs::path pathScript = m_pathDir / (strTag + ".script");
        if (!strScript.empty()) std::ofstream(pathScript) << strScript;
        fs::path pathOut = m_pathDir / (strTag + ".out");
        fs::path pathErr = m_pathDir / (strTag + ".err");
        std::string strCommand = "MOXEL_DEVICE_ROOT='" + (m_pathDir / "root").string() + "' timeout " +
                                 std::to_string(kRunTimeoutSeconds) + " '" MOXEL_PROGRAM "' --headless " +
                                 (strScript.empty() ? "" : "--script '" + pathScript.string() + "' ") + strArgs +
                                 " >'" + pathOut.string() + "' 2>'" + pathErr.string() + "'";
        int nStatus = std::system(strCommand.c_str());
        CRun run;
        run.m_nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        run.m_strOut = ReadFile(pathOut);
        run.m_strErr = ReadFile(pathErr);
        return run;
    }

    fs::path m_pathDir;
};

// The lines of the dump between "popup level=N" and the next popup or text.
std::vector<std::string> PopupItems(const std::string& strDump, int nLevel) {
    std::vector<std::string> v;
    std::istringstream in(strDump);
    std::string strLine;
    bool bIn = false;
    while (std::getline(in, strLine)) {
        if (strLine.rfind("popup level=", 0) == 0) {
            bIn = strLine == "popup level=" + std::to_string(nLevel);
            continue;
        }
        if (bIn && strLine.rfind("  ", 0) != 0) bIn = false;
        if (!bIn) continue;
        std::size_t nText = strLine.find("text=\"");
        std::string strKind = strLine.substr(2, strLine.find(' ', 2) - 2);
        std::string strText = strLine.substr(nText + 6, strLine.find('"', nText + 6) - nText - 6);
        v.push_back(strKind == "separator" ? "-" : strKind == "popup" ? strText + ">" : strText);
    }
    return v;
}

// The rectangle of the painted text that ends with strEnd, from the dump.
bool PaintedRect(const std::string& strDump, const std::string& strEnd, int rc[4]) {
    std::istringstream in(strDump);
    std::string strLine;
    std::string strKey = strEnd + "\" rect=";
    while (std::getline(in, strLine)) {
        if (strLine.rfind("painted ", 0) != 0) continue;
        std::size_t n = strLine.find(strKey);
        if (n == std::string::npos) continue;
        return std::sscanf(strLine.c_str() + n + strKey.size(), "%d,%d,%d,%d", &rc[0], &rc[1], &rc[2], &rc[3]) == 4;
    }
    return false;
}

struct CScreen {
    int m_nWidth;
    int m_nHeight;
};

class ScreenSizeTest : public ScriptTest, public ::testing::WithParamInterface<CScreen> {
protected:
    std::string Shot(const std::string& strName) {
        return std::string(MOXEL_ARTEFACTS) + "/" + strName + "-" + std::to_string(GetParam().m_nWidth) + "x" +
               std::to_string(GetParam().m_nHeight) + ".png";
    }
    std::string ScreenArg() {
        return "--screen " + std::to_string(GetParam().m_nWidth) + "x" + std::to_string(GetParam().m_nHeight);
    }
};

TEST_P(ScreenSizeTest, StartShowsSplashThenMainWindowWithTheFullMenu) {
    std::string strScript =
        "wait 500\n"
        "dump\n"
        "screenshot " + Shot("splash") + "\n"
        "expect \"Открытие камеры...\" 10000\n"
        "expect Выход\n"
        "expect Меню\n"
        "screenshot " + Shot("main") + "\n"
        "key right-soft\n"
        "expect История\n"
        "screenshot " + Shot("menu") + "\n"
        "# Настройки\n"
        "key down\nkey down\nkey right\n"
        "expect Калибровка\n"
        "screenshot " + Shot("menu-settings") + "\n"
        "dump\n"
        "key left\n"
        "# Справка, past the separator\n"
        "key down\nkey down\nkey right\n"
        "expect Поддержка\n"
        "screenshot " + Shot("menu-help") + "\n"
        "dump\n"
        "key right-soft\n"
        "quit\n";
    CRun run = Run(strScript, ScreenArg());
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    // The splash comes first: its picture, with no soft keys, over the main window.
    std::string strSplash = run.m_strOut.substr(0, run.m_strOut.find("[screen] Открытие"));
    EXPECT_NE(strSplash.find("static class=\"STATIC\" id=1000"), std::string::npos) << run.m_strOut;

    const std::vector<std::string> vMain = {"История", "Пригласить", "Настройки>", "Обновить", "-", "Справка>"};
    const std::vector<std::string> vSettings = {"Макро", "Звук", "Сохр. историю", "Использовать IE", "Калибровка"};
    const std::vector<std::string> vHelp = {"Помощь", "Обучение", "О программе", "-", "Поддержка"};
    std::size_t nHelpDump = run.m_strOut.rfind("popup level=0");
    ASSERT_NE(nHelpDump, std::string::npos);
    std::string strHelpDump = run.m_strOut.substr(nHelpDump);
    std::string strSettingsDump = run.m_strOut.substr(0, nHelpDump);
    strSettingsDump = strSettingsDump.substr(strSettingsDump.rfind("popup level=0"));
    EXPECT_EQ(PopupItems(strSettingsDump, 0), vMain);
    EXPECT_EQ(PopupItems(strSettingsDump, 1), vSettings);
    EXPECT_EQ(PopupItems(strHelpDump, 1), vHelp);
    for (const char* psz : {"splash", "main", "menu", "menu-settings", "menu-help"})
        EXPECT_TRUE(fs::exists(Shot(psz))) << psz;
}

TEST_P(ScreenSizeTest, AboutBoxEndsAtTheVerticalMiddleAndTutorialWalksItsPages) {
    std::string strScript =
        "expect \"Открытие камеры...\" 10000\n"
        "key right-soft\nkey up\nkey right\nkey down\nkey down\nkey enter\n"
        "expect \"Версия 1.4.263\"\n"
        "screenshot " + Shot("about") + "\n"
        "dump\n"
        "key left-soft\n"
        "expect \"Открытие камеры...\"\n"
        "key right-soft\nkey up\nkey right\nkey down\nkey enter\n"
        "expect Пропустить\n"
        "expect \"Наведите камеру\"\n"
        "screenshot " + Shot("tutorial-1") + "\n"
        "key right-soft\n"
        "expect \"Для получения быстрого результата\"\n"
        "screenshot " + Shot("tutorial-2") + "\n"
        "key right-soft\n"
        "expect Конец\n"
        "expect \"Эта версия Сканера\"\n"
        "screenshot " + Shot("tutorial-3") + "\n"
        "key left-soft\n"
        "expect \"Для получения быстрого результата\"\n"
        "key right-soft\nkey right-soft\n"
        "expect \"Открытие камеры...\"\n"
        "dump\n"
        "quit\n";
    CRun run = Run(strScript, ScreenArg());
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    int rc[4];
    ASSERT_TRUE(PaintedRect(run.m_strOut, "Версия 1.4.263", rc)) << run.m_strOut;
    EXPECT_EQ(rc[3], GetParam().m_nHeight / 2);
    EXPECT_GT(rc[1], 0);
    // Five lines: the title, a blank, the notice, a blank, the version.
    EXPECT_NE(run.m_strOut.find("painted text=\"Moxel Сканер\\r\\n\\r\\n"), std::string::npos);
    // The tutorial closed: the last dump shows the main window active again.
    std::string strLast = run.m_strOut.substr(run.m_strOut.rfind("window class=\"PLOVENT\""));
    EXPECT_NE(strLast.find(" active"), std::string::npos);
    EXPECT_EQ(strLast.find("dialog class"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizeTest, ::testing::Values(CScreen{240, 320}, CScreen{176, 220}),
                         [](const auto& info) {
                             return std::to_string(info.param.m_nWidth) + "x" + std::to_string(info.param.m_nHeight);
                         });

TEST_F(ScriptTest, FirstRunShowsTheTutorialAfterTheSplashAndOnlyOnce) {
    // The installation makes the settings key without values: the next start is the first.
    std::string strInstall = "MOXEL_DEVICE_ROOT='" + (m_pathDir / "root").string() + "' '" MOXEL_INSTALL
                             "' >'" + (m_pathDir / "install.out").string() + "' 2>&1";
    ASSERT_EQ(std::system(strInstall.c_str()), 0) << ReadFile(m_pathDir / "install.out");
    CRun first = Run(
        "wait 500\n"
        "dump\n"
        "expect Пропустить 10000\n"
        "expect \"Наведите камеру\"\n"
        "key right-soft\nexpect \"Для получения\"\n"
        "key right-soft\nexpect Конец\n"
        "key right-soft\n"
        "expect \"Открытие камеры...\"\n"
        "quit\n",
        "", "first");
    ASSERT_EQ(first.m_nExit, 0) << first.m_strErr;
    // While the splash shows, the tutorial is not there yet.
    std::string strSplash = first.m_strOut.substr(0, first.m_strOut.find("[screen] Наведите"));
    EXPECT_NE(strSplash.find("id=1000"), std::string::npos);
    EXPECT_EQ(strSplash.find("Пропустить"), std::string::npos);

    CRun second = Run("expect \"Открытие камеры...\" 10000\nwait 1000\ndump\nquit\n", "", "second");
    ASSERT_EQ(second.m_nExit, 0) << second.m_strErr;
    EXPECT_EQ(second.m_strOut.find("Пропустить"), std::string::npos) << second.m_strOut;
    EXPECT_EQ(second.m_strOut.find("dialog class"), std::string::npos) << second.m_strOut;
}

TEST_F(ScriptTest, ASecondStartOnlyBringsTheFirstForward) {
    CRun first;
    std::thread threadFirst([&] { first = Run("expect Меню 10000\nwait 8000\nquit\n", "", "first"); });
    // The first instance is up once it prints its screen.
    PollUntil([&] { return ReadFile(m_pathDir / "first.out").find("[screen]") != std::string::npos; }, 30000);
    CRun second = Run("", "", "second");
    threadFirst.join();
    EXPECT_EQ(second.m_nExit, 0) << second.m_strErr;
    EXPECT_EQ(second.m_strOut.find("[screen]"), std::string::npos) << "the second start showed a screen";
    ASSERT_EQ(first.m_nExit, 0) << first.m_strErr;
    EXPECT_NE(first.m_strOut.find("brought to the front"), std::string::npos) << first.m_strOut;
}

TEST_F(ScriptTest, ScriptFailuresGiveTheirExitStatus) {
    struct Case {
        const char* pszName;
        std::string strScript;
        std::string strArgs;
        int nExit;
        const char* pszError;
    };
    // A script that is a folder or a FIFO with no writer is refused before it is read.
    const fs::path pathFifo = m_pathDir / "fifo.script";
    ASSERT_EQ(::mkfifo(pathFifo.c_str(), 0644), 0);
    const Case cases[] = {
        {"unreadable script", "", "--script /nonexistent/script", 2, "cannot read"},
        {"script that is a folder", "", "--script '" + m_pathDir.string() + "'", 2, "not a regular file"},
        {"script that is a FIFO", "", "--script '" + pathFifo.string() + "'", 2, "not a regular file"},
        {"unknown command", "# a comment\n\nfly away\n", "", 1, "script line 3: fly away"},
        {"unknown key", "key menu\n", "", 1, "unknown key"},
        {"text never shown", "expect Нет-такого-текста 200\n", "", 1, "is not on the screen"},
        {"bad wait", "wait soon\n", "", 1, "wait takes milliseconds"},
        {"bad screen size", "", "--screen 10x10", 2, "screen size"},
        {"script that just ends", "wait 10\n", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRun run = Run(c.strScript, c.strArgs);
        EXPECT_EQ(run.m_nExit, c.nExit) << run.m_strErr;
        EXPECT_NE(run.m_strErr.find(c.pszError), std::string::npos) << run.m_strErr;
        // A failed command comes with a dump of the screen.
        if (c.nExit == 1) {
            EXPECT_NE(run.m_strErr.find("window class="), std::string::npos);
        }
    }
}

}  // namespace
