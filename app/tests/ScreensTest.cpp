// The results dialog for every kind of code and the history dialog, reached by
// scanning, at both screen sizes, with screenshots kept for people to look at.

#include "app/tests/ProgramRun.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Scans six codes in one run of the program and checks the dialog of each, then the history list,
// with the whole run repeated for each screen size. The table kCodes feeds three things in the
// same order: the camera's pictures, the script's steps and the checks on the dumps. Dump number i
// therefore belongs to kCodes[i], and one more dump at the end shows the history. The timing of
// the script depends on the camera showing an empty picture after each code.
struct CScreen {
    int m_nWidth;
    int m_nHeight;
};

// One code and what its results dialog must show.
struct CCodeScreen {
    const char* pszShot;
    std::string strCode;
    const char* pszType;
    const char* pszText;    // the start of the display text
    const char* pszAction;  // null: the action button is hidden
    // The enabled state expected of buttons 1013 to 1016, in this order.
    bool bFavorite, bSave, bSms, bEmail;
};

// The order counts: the history check expects the last row on top and the row before it second. In
// the last row the colon also ends the escape \x0d; a hex digit there would be taken into it.
const CCodeScreen kCodes[] = {
    {"results-link", "https://www.example.org/путь?a=1", "Ссылка", "https://www.example.org/путь?a=1", "Перейти", true,
     true, true, true},
    {"results-sms", "smsto:+79161234567:Встречаемся в 10:30", "SMS для отправки", "Address: +79161234567",
     "Отправить", false, true, true, true},
    {"results-phone", "tel:+74951234567", "Номер телефона", "+74951234567", "Позвонить", false, true, true, true},
    {"results-card", "bizcard:n:Иван;x:Петров;t:Инженер;c:Моксел;b:+74951112233;m:+79161234567;e:ivan@example.com;;",
     "Визитная карточка", "First name: Иван", "Добавить", false, true, true, true},
    {"results-text", "Съешь же ещё этих мягких французских булок", "Текст", "Съешь же ещё", nullptr, false, true,
     true, true},
    {"results-dynamic", "\x0b\x0c\x0d:abc123", "Ссылка", "http://resolver.moxel.example/dynamic/get.php?id=abc123",
     "Перейти", false, false, false, false},
};

// Both the camera and the script use this time. Code i is in view from 5000*i to 5000*i + 2500 ms
// of the camera's sequence, so a script that reads it then and waits 2500 ms closes the dialog
// during the empty picture, and the same code is not scanned again.
constexpr int kPictureMs = 2500;

class ScreensTest : public CProgramTest, public ::testing::WithParamInterface<CScreen> {
protected:
    // Gives "240x320", which serves both as the --screen argument and as the ending of screenshot
    // names, so the two sizes do not overwrite each other.
    std::string Size() const { return std::to_string(GetParam().m_nWidth) + "x" + std::to_string(GetParam().m_nHeight); }
    std::string Shot(const std::string& strName) const { return Artefact(strName + "-" + Size()); }
};

// Tells whether the button's state equals bEnabled, not whether it is enabled. A button missing
// from the dump gives false for either value, so the check fails both ways. The blank after the
// number keeps a longer id from matching.
bool ButtonEnabled(const std::string& strDump, int nId, bool bEnabled) {
    std::size_t n = strDump.find("id=" + std::to_string(nId) + " ");
    if (n == std::string::npos) return false;
    std::string strLine = strDump.substr(n, strDump.find('\n', n) - n);
    return strLine.find(bEnabled ? "enabled=1" : "enabled=0") != std::string::npos;
}

TEST_P(ScreensTest, EveryKindOfCodeShowsItsResultsAndTheHistoryListsThemNewestFirst) {
    InstallLaterRun();
    std::vector<std::string> vPictures;
    std::string strScript;
    for (const CCodeScreen& code : kCodes) {
        vPictures.push_back(code.strCode);
        vPictures.push_back("");
        // Read while in view, then closed while the empty picture follows.
        strScript += "expect \"" + std::string(code.pszText) + "\" 20000\ndump\nscreenshot " + Shot(code.pszShot) +
                     "\nwait " + std::to_string(kPictureMs) + "\nkey left-soft\n";
    }
    ShowCodes(vPictures, kPictureMs);
    // The first menu entry is the history; waiting for the newest entry's address makes sure the
    // list is painted before the dump.
    strScript += "key right-soft\nkey enter\nexpect http://resolver\ndump\nscreenshot " + Shot("history") + "\n";
    CRun run = Run(strScript + "quit\n", "--screen " + Size());
    ASSERT_EQ(run.m_nExit, 0) << run.m_strErr;

    std::vector<std::string> vDumps = Dumps(run.m_strOut);
    // Must stop the test on a mismatch, since the loop indexes the dumps by row: 6 codes + 1
    // history = 7.
    ASSERT_EQ(vDumps.size(), std::size(kCodes) + 1) << run.m_strOut;
    for (std::size_t i = 0; i < std::size(kCodes); ++i) {
        const CCodeScreen& code = kCodes[i];
        const std::string& strDump = vDumps[i];
        SCOPED_TRACE(code.pszShot);
        EXPECT_NE(strDump.find("id=1011 text=\"" + std::string(code.pszType) + "\""), std::string::npos) << strDump;
        if (code.pszAction)
            EXPECT_NE(strDump.find("id=1010 text=\"" + std::string(code.pszAction) + "\" visible=1"), std::string::npos);
        else
            EXPECT_NE(strDump.find("id=1010 text=\"\" visible=0"), std::string::npos);
        EXPECT_TRUE(ButtonEnabled(strDump, 1013, code.bFavorite));
        EXPECT_TRUE(ButtonEnabled(strDump, 1014, code.bSave));
        EXPECT_TRUE(ButtonEnabled(strDump, 1015, code.bSms));
        EXPECT_TRUE(ButtonEnabled(strDump, 1016, code.bEmail));
    }
    // The history: six entries, the newest (the dynamic code) on top, each
    // with its date and time above its text.
    const std::string& strHistory = vDumps.back();
    EXPECT_NE(strHistory.find("items=6 selected=0"), std::string::npos) << strHistory;
    std::vector<CPainted> vPainted = PaintedTexts(strHistory);
    const std::regex time("[0-3][0-9]\\.[01][0-9]\\.20[0-9][0-9] [0-2][0-9]:[0-5][0-9]");
    std::vector<std::string> vOrder;
    // Written as i + 1 < size() so that an empty list does not wrap below zero and a text always
    // follows the date.
    for (std::size_t i = 0; i + 1 < vPainted.size(); ++i)
        if (std::regex_match(vPainted[i].m_strText, time)) {
            EXPECT_LE(vPainted[i].m_nBottom, vPainted[i + 1].m_nTop) << vPainted[i + 1].m_strText;
            vOrder.push_back(vPainted[i + 1].m_strText);
        }
    // Two entries are enough for the order check, so the list need not have room to paint all six.
    ASSERT_GE(vOrder.size(), 2u) << strHistory;
    EXPECT_EQ(vOrder[0].rfind("http://resolver", 0), 0u) << vOrder[0];
    EXPECT_EQ(vOrder[1].rfind("Съешь", 0), 0u) << vOrder[1];
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreensTest, ::testing::Values(CScreen{240, 320}, CScreen{176, 220}),
                         [](const auto& info) {
                             // The suffix must be made of characters that are valid in a test
                             // name; "240x320" is.
                             return std::to_string(info.param.m_nWidth) + "x" + std::to_string(info.param.m_nHeight);
                         });

}  // namespace
