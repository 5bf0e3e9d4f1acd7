// The real program, headless, driven through its automation interface: its
// start, its menu, the about box, the tutorial and the script's own errors.

#include "app/tests/ProgramRun.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using ScriptTest = CProgramTest;

// Drives the program from its first screen to its exit with scripts, then reads the printed
// screens, the dumps and the exit status. The menu and about box tests run at two screen sizes,
// cutting the output at known marks to tell one screen's dump from another's. The remaining tests
// cover behaviour between starts: a first run followed by a second on the same device root, and
// two instances alive at once. The last one feeds in bad scripts and arguments and checks the
// status and the message of each.
std::vector<std::string> Texts(const std::vector<CMenuLine>& vLines) {
    std::vector<std::string> v;
    for (const CMenuLine& line : vLines) v.push_back(line.m_strText);
    return v;
}

// A screen size in pixels. It sets the program's screen, names the screenshots and gives the
// height from which the about box's position is worked out.
struct CScreen {
    int m_nWidth;
    int m_nHeight;
};

class ScreenSizeTest : public ScriptTest, public ::testing::WithParamInterface<CScreen> {
protected:
    // The size is part of the name, so the runs at the two sizes keep separate pictures. The
    // existence check calls this again and gets the same path.
    std::string Shot(const std::string& strName) {
        return Artefact(strName + "-" + std::to_string(GetParam().m_nWidth) + "x" + std::to_string(GetParam().m_nHeight));
    }
    std::string ScreenArg() {
        return "--screen " + std::to_string(GetParam().m_nWidth) + "x" + std::to_string(GetParam().m_nHeight);
    }
};

// The keys count menu entries. From "История", two downs pass "Пригласить" and reach "Настройки";
// after its popup is closed, two more pass "Обновить" and land on "Справка", as the separator
// takes no step. A new menu entry changes these counts as well as the lists below.
TEST_P(ScreenSizeTest, StartShowsSplashThenMainWindowWithTheFullMenu) {
    std::string strScript =
        "wait 500\n"
        "dump\n"
        "screenshot " + Shot("splash") + "\n"
        "expect Выход 10000\n"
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
    std::string strSplash = run.m_strOut.substr(0, run.m_strOut.find("| Меню"));
    // Only the output before the first "| Меню" is searched, so a control with this id on a later
    // screen cannot satisfy the check.
    EXPECT_NE(strSplash.find("static class=\"STATIC\" id=1000"), std::string::npos) << run.m_strOut;

    const std::vector<std::string> vMain = {"История", "Пригласить", "Настройки>", "Обновить", "-", "Справка>"};
    const std::vector<std::string> vSettings = {"Макро", "Звук", "Сохр. историю", "Использовать IE", "Калибровка"};
    const std::vector<std::string> vHelp = {"Помощь", "Обучение", "О программе", "-", "Поддержка"};
    // The help dump comes last, so the last "popup level=0" starts it. Cutting the output there
    // makes the last one that remains the start of the settings dump.
    std::size_t nHelpDump = run.m_strOut.rfind("popup level=0");
    // substr throws when given npos, so the test must stop here if no menu was dumped.
    ASSERT_NE(nHelpDump, std::string::npos);
    std::string strHelpDump = run.m_strOut.substr(nHelpDump);
    std::string strSettingsDump = run.m_strOut.substr(0, nHelpDump);
    strSettingsDump = strSettingsDump.substr(strSettingsDump.rfind("popup level=0"));
    EXPECT_EQ(Texts(PopupItems(strSettingsDump, 0)), vMain);
    // Level 0 is the main menu and level 1 the popup opened from it.
    EXPECT_EQ(Texts(PopupItems(strSettingsDump, 1)), vSettings);
    EXPECT_EQ(Texts(PopupItems(strHelpDump, 1)), vHelp);
    for (const char* psz : {"splash", "main", "menu", "menu-settings", "menu-help"})
        EXPECT_TRUE(fs::exists(Shot(psz))) << psz;
}

// One "key up" from the top of the menu wraps round to "Справка". There two downs reach "О
// программе" and one down "Обучение". In the tutorial the right soft key goes forward and the left
// one back: the script returns from page 3 to page 2, so it needs two right presses, one to page 3
// and one to close.
TEST_P(ScreenSizeTest, AboutBoxEndsAtTheVerticalMiddleAndTutorialWalksItsPages) {
    std::string strScript =
        "expect Меню 10000\n"
        "key right-soft\nkey up\nkey right\nkey down\nkey down\nkey enter\n"
        "expect \"Версия 1.4.263\"\n"
        "screenshot " + Shot("about") + "\n"
        "dump\n"
        "key left-soft\n"
        "expect Меню\n"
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
        "expect Меню\n"
        "dump\n"
        "quit\n";
    CRun run = Run(strScript, ScreenArg());
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;
    // Filled as left, top, right, bottom, so rc[1] is the top and rc[3] the bottom.
    int rc[4];
    ASSERT_TRUE(PaintedRect(run.m_strOut, "Версия 1.4.263", rc)) << run.m_strOut;
    // The version is the last line, so its bottom edge is the end of the text: 160 on a screen 320
    // high, 110 on one 220 high.
    EXPECT_EQ(rc[3], GetParam().m_nHeight / 2);
    EXPECT_GT(rc[1], 0);
    // Five lines: the title, a blank, the notice, a blank, the version.
    EXPECT_NE(run.m_strOut.find("painted text=\"Moxel Сканер\\r\\n\\r\\n"), std::string::npos);
    // The tutorial closed: the last dump shows the main window active again.
    std::string strLast = run.m_strOut.substr(run.m_strOut.rfind("window class=\"PLOVENT\""));
    // The leading blank keeps a word that merely ends in "active" from matching.
    EXPECT_NE(strLast.find(" active"), std::string::npos);
    EXPECT_EQ(strLast.find("dialog class"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSizeTest, ::testing::Values(CScreen{240, 320}, CScreen{176, 220}),
                         [](const auto& info) {
                             return std::to_string(info.param.m_nWidth) + "x" + std::to_string(info.param.m_nHeight);
                         });

TEST_F(ScriptTest, FirstRunShowsTheTutorialAndTheCalibrationAfterTheSplashAndOnlyOnce) {
    // The installation makes the settings key without values: the next start is the first.
    Install();
    // The main window's "Меню" is expected only after the tutorial and the calibration have been
    // passed. The tag keeps this run's output apart from that of the second.
    CRun first = Run(
        "wait 500\n"
        "dump\n"
        "expect Пропустить 10000\n"
        "expect \"Наведите камеру\"\n"
        "key right-soft\nexpect \"Для получения\"\n"
        "key right-soft\nexpect Конец\n"
        "key right-soft\n"
        "# Then the calibration, which this test leaves at once.\n"
        "expect ВЛЕВО\n"
        "key left-soft\n"
        "expect Меню\n"
        "quit\n",
        "", "first");
    ASSERT_EQ(first.m_nExit, 0) << first.m_strErr;
    // While the splash shows, the tutorial is not there yet.
    std::string strSplash = first.m_strOut.substr(0, first.m_strOut.find("[screen] Наведите"));
    // Control 1000 is the splash picture; finding it shows that the dump was taken while the
    // splash was up, which gives the next check its meaning.
    EXPECT_NE(strSplash.find("id=1000"), std::string::npos);
    EXPECT_EQ(strSplash.find("Пропустить"), std::string::npos);

    // Nothing is installed again, so this start sees what the first one stored on the device root.
    // The wait after "Меню" gives a tutorial or calibration time to appear before the dump.
    CRun second = Run("expect Меню 10000\nwait 1000\ndump\nquit\n", "", "second");
    ASSERT_EQ(second.m_nExit, 0) << second.m_strErr;
    EXPECT_EQ(second.m_strOut.find("Пропустить"), std::string::npos) << second.m_strOut;
    EXPECT_EQ(second.m_strOut.find("dialog class"), std::string::npos) << second.m_strOut;
}

// The first instance has to outlive the second, hence its long wait. Starting the second before
// the first shows a screen would make it uncertain which of them is first.
TEST_F(ScriptTest, ASecondStartOnlyBringsTheFirstForward) {
    pid_t pidFirst = Start("expect Меню 10000\nwait 8000\nquit\n", "", "first");
    // The first instance is up once it prints its screen.
    PollUntil([&] { return OutputSoFar("first").find("[screen]") != std::string::npos; }, 30000);
    // It has no script to tell it to quit, so it must end by itself; otherwise Run would kill it
    // at the time limit and the exit code would be -1.
    CRun second = Run("", "", "second");
    // Waiting for the first instance comes before the checks, so a failed assertion cannot leave
    // it running.
    CRun first = Finish(pidFirst, "first");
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
        // 2 when the script file or an argument is refused, 1 when a command fails while the
        // script runs, 0 when the script reaches its end, even without "quit".
        int nExit;
        const char* pszError;
    };
    // A script that is a folder or a FIFO with no writer is refused before it is read.
    const fs::path pathFifo = m_pathDir / "fifo.script";
    // Opening a FIFO for reading normally blocks until a writer comes, so a program that opened it
    // before looking at its type would hang until the time limit.
    ASSERT_EQ(::mkfifo(pathFifo.c_str(), 0644), 0);
    const Case cases[] = {
        {"unreadable script", "", "--script /nonexistent/script", 2, "cannot read"},
        {"script that is a folder", "", "--script " + m_pathDir.string(), 2, "not a regular file"},
        {"script that is a FIFO", "", "--script " + pathFifo.string(), 2, "not a regular file"},
        {"unknown command", "# a comment\n\nfly away\n", "", 1, "script line 3: fly away"},
        {"unknown key", "key menu\n", "", 1, "unknown key"},
        {"text never shown", "expect Нет-такого-текста 200\n", "", 1, "is not on the screen"},
        {"bad wait", "wait soon\n", "", 1, "wait takes milliseconds"},
        {"bad screen size", "", "--screen 10x10", 2, "screen size"},
        {"script that just ends", "wait 10\n", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // With an empty script Run passes none of its own, which leaves the row's --script
        // argument as the only one.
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
