// The automation interface in process: a script on its own thread answers the
// message boxes that this thread shows, as the program's tests do.

#include "platform/ui/Automation.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

LRESULT PlainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

HWND MakeOwner() {
    // The static's initializer registers the class on the first call only, since both tests make
    // an owner and share the class.
    static bool s_bRegistered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"AutomationOwner";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(s_bRegistered);
    return CreateWindowExW(0, u"AutomationOwner", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
}

TEST(AutomationTest, ScriptAnswersTheMessageBoxOnTheScreen) {
    struct Case {
        const char* pszName;
        UINT uType;
        const char* pszScript;
        bool bScriptOk;
        int nBoxResult;
    };
    // In the last case the box has no cancel button, so that answer fails and ends the script
    // before "answer ok" can run. Its IDOK comes from the command the runner posts afterwards.
    const Case cases[] = {
        {"cancel", MB_OKCANCEL, "expect \"Доступна новая версия\" 3000\nexpect Обновление\nanswer cancel\n", true,
         IDCANCEL},
        {"ok by the enter key", MB_OKCANCEL, "expect Обновление 3000\nkey enter\n", true, IDOK},
        {"no cancel on an OK box", MB_OK, "expect Обновление 3000\nanswer cancel\nanswer ok\n", false, IDOK},
    };
    HWND hOwner = MakeOwner();
    ASSERT_NE(hOwner, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ui::CAutomationScript script;
        script.LoadText(c.pszScript);
        // Starts as the opposite of what is expected, so the check below fails if the script's
        // result is never stored.
        bool bOk = !c.bScriptOk;
        // Atomic because this thread polls it while the runner may be writing. The plain bOk needs
        // no such care, as it is read only after the join.
        std::atomic<bool> bDone{false};
        std::thread runner([&] {
            bOk = script.Run();
            // A failed script leaves the box open: close it as a person would.
            if (!bOk) PostMessageW(GetActiveWindow(), WM_COMMAND, IDOK, 0);
            bDone = true;
        });
        // Blocks until the box is answered, so the runner has to be started before this call.
        int nResult = MessageBoxW(hOwner, u"Доступна новая версия программы, скачать?", u"Обновление", c.uType);
        // The script waits for the screen to show the box gone: keep the loop
        // running, as the program's own loop would.
        EXPECT_TRUE(PumpUntil([&] { return bDone.load(); })) << "the script did not end";
        // Joins even when the wait above timed out, because destroying a thread that is still
        // joinable would end the whole process.
        runner.join();
        EXPECT_EQ(bOk, c.bScriptOk);
        EXPECT_EQ(nResult, c.nBoxResult);
    }
    DestroyWindow(hOwner);
}

TEST(AutomationTest, DumpListsWindowsWithTheirState) {
    HWND hOwner = MakeOwner();
    // For a child window the menu argument carries the control's identifier, which is why 77 shows
    // up as id=77 in the dump.
    HWND hButton = CreateWindowExW(0, u"BUTTON", u"Кнопка \"1\"", WS_CHILD | WS_VISIBLE | WS_DISABLED, 1, 2, 30, 10,
                                   hOwner, reinterpret_cast<HMENU>(std::uintptr_t(77)), nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    // Draws the tree at once instead of waiting for a message loop, so the dump has painted text
    // to list.
    ui::ComposeScreenNow();
    std::string strDump = ui::DumpScreen();
    // The dump puts a backslash before quotes inside a text, so the button's own quotes do not end
    // the field. WS_DISABLED gives enabled=0.
    EXPECT_NE(strDump.find("button class=\"BUTTON\" id=77 text=\"Кнопка \\\"1\\\"\" visible=1 enabled=0"),
              std::string::npos)
        << strDump;
    EXPECT_NE(strDump.find("painted text=\"Кнопка \\\"1\\\"\""), std::string::npos) << strDump;
    EXPECT_TRUE(ui::ScreenShows(u"Кнопка"));
    ShowWindow(hButton, SW_HIDE);
    // Without another pass the screen would still hold what was painted before the button was
    // hidden.
    ui::ComposeScreenNow();
    EXPECT_FALSE(ui::ScreenShows(u"Кнопка"));
    DestroyWindow(hOwner);
}

}  // namespace
