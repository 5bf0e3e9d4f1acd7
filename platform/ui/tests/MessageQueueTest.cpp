// Queues, sent messages across threads, modal loops and timers, with real
// threads. Every wait is bounded so that a broken queue fails instead of hanging.

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/ThreadQueue.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/PumpUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Exercises sent and posted messages, modal dialogs, timers and quitting, with windows owned by
// the thread that creates them. TestProc gives recognisable answers, so a result shows whether the
// window procedure really ran. Helper threads send or press buttons while the main thread waits in
// one of two ways: PollUntil only watches a condition and leaves messages alone, while PumpUntil
// also handles them. Tests use the first to prove that a sender is blocked and the second to let
// it go.
constexpr auto kBound = 10s;
constexpr UINT WM_TEST_ADD = WM_USER + 1;
constexpr UINT WM_TEST_PING = WM_USER + 2;

// Raised when CALLBACK_DIALOG's dialog starts and lowered when it is told to close. Atomic because
// a helper thread polls it while the main thread changes it.
std::atomic<int> s_nDialogDepth{0};
std::atomic<int> s_nSeenInsideDialog{0};

// The sum shows that both parameters arrived, and 42 for a ping differs from the 0 that a send to
// a destroyed window or an ended thread returns.
LRESULT TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TEST_ADD) {
        if (s_nDialogDepth > 0) ++s_nSeenInsideDialog;
        return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    }
    if (uMsg == WM_TEST_PING) return 42;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Several threads call this; the initialisation of a local static runs once and makes the others
// wait for it. It returns void because ASSERT_TRUE needs that, and a failure leaves only this
// function.
void RegisterTestClass() {
    static bool s_bDone = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = u"QueueTestWindow";
        return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(s_bDone);
}

// The window belongs to the calling thread, so a test picks the thread that must handle the
// messages by calling this there.
HWND MakeWindow() {
    RegisterTestClass();
    return CreateWindowExW(0, u"QueueTestWindow", u"q", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// How many sent messages wait in a thread's queue, not yet handled.
std::size_t SentWaiting(std::thread::id idThread) {
    // The shared pointer keeps the queue alive even if its thread ends during the count.
    std::shared_ptr<ui::CThreadQueue> pQueue = ui::QueueOf(idThread);
    if (!pQueue) return 0;
    // Other threads append to m_dqSent when they send, so it is read under the queue's lock.
    std::lock_guard lock(pQueue->m_mutex);
    return pQueue->m_dqSent.size();
}

// Sends from a thread of its own. A sender that never returns is left behind
// blocked, so that the test fails instead of hanging on it.
std::future<LRESULT> SendFromAnotherThread(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Shared with the detached thread, which may outlive this call. A future taken from a promise
    // does not wait in its destructor, as one from std::async would, so a stuck sender cannot hold
    // up the test.
    auto pResult = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> result = pResult->get_future();
    std::thread([=] { pResult->set_value(SendMessageW(hWnd, uMsg, wParam, lParam)); }).detach();
    return result;
}

TEST(SendMessageTest, CrossThreadSendReturnsTheOwnersResult) {
    HWND hWnd = MakeWindow();
    ASSERT_NE(hWnd, nullptr);
    std::future<LRESULT> result = SendFromAnotherThread(hWnd, WM_TEST_ADD, 40, 2);
    // The sender stays blocked until this thread, the owner, handles the message.
    EXPECT_TRUE(PollUntil([] { return SentWaiting(std::this_thread::get_id()) == 1; }));
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
    // Pumping lets the owner handle the message: TestProc returns 40 + 2 and the blocked sender
    // wakes with 42.
    ASSERT_TRUE(PumpUntil([&] { return result.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(result.get(), 42);
    DestroyWindow(hWnd);
}

// Ends with 7, not with the IDOK that the command carries, so the test can tell that the result
// came from EndDialog.
INT_PTR CALLBACK_DIALOG(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
    if (uMsg == WM_INITDIALOG) {
        ++s_nDialogDepth;
        return TRUE;
    }
    if (uMsg == WM_COMMAND) {
        --s_nDialogDepth;
        EndDialog(hDlg, 7);
        return TRUE;
    }
    return FALSE;
}

TEST(SendMessageTest, HandledInsideAModalDialogsLoop) {
    HWND hWnd = MakeWindow();
    ASSERT_NE(hWnd, nullptr);
    s_nSeenInsideDialog = 0;
    DLGTEMPLATEW tmpl{DS_SETFONT, 100, 100, u"MS Shell Dlg", 8, nullptr, 0};
    std::atomic<LRESULT> nResult{0};
    std::atomic<bool> bSent{false};
    std::thread sender;
    // The dialog's first message starts the sender; when the sender has its
    // answer, it asks the dialog to close.
    std::thread starter([&] {
        // Waits for WM_INITDIALOG, so that the send below meets the main thread inside the dialog
        // and not before it.
        PollUntil([] { return s_nDialogDepth > 0; });
        // hWnd belongs to the main thread, which is busy in the dialog's loop; the send returns
        // only if that loop also serves messages sent to other windows of its thread.
        nResult = SendMessageW(hWnd, WM_TEST_ADD, 5, 6);
        bSent = true;
        HWND hDlg = GetActiveWindow();
        // Posted, not sent, so this thread can finish without waiting for the dialog to close.
        PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    });
    // Blocks until the dialog ends, which is why the starter has to be running already.
    INT_PTR nDialog = DialogBoxIndirectParamW(nullptr, &tmpl, hWnd, CALLBACK_DIALOG, 0);
    starter.join();
    EXPECT_EQ(nDialog, 7);
    EXPECT_TRUE(bSent);
    EXPECT_EQ(nResult.load(), 11);
    EXPECT_EQ(s_nSeenInsideDialog.load(), 1);
    DestroyWindow(hWnd);
}

TEST(SendMessageTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    HWND hMine = MakeWindow();
    std::promise<HWND> otherReady;
    std::atomic<bool> bStop{false};
    std::atomic<LRESULT> nOtherGot{0};
    std::thread other([&] {
        HWND hOther = MakeWindow();
        // The main thread waits for this handle, so it cannot send before the window exists.
        otherReady.set_value(hOther);
        // Sends to the main thread's window while the main thread sends to this one.
        nOtherGot = SendMessageW(hMine, WM_TEST_PING, 0, 0);
        // Keeps serving messages until the main thread has both answers; ending sooner could
        // destroy hOther while a send to it is still waiting.
        PumpUntil([&] { return bStop.load(); });
        DestroyWindow(hOther);
    });
    HWND hOther = otherReady.get_future().get();
    // Both threads may now be blocked in SendMessageW at once. Each must handle what is sent to it
    // while it waits for its own answer, or neither would return.
    LRESULT nMineGot = SendMessageW(hOther, WM_TEST_ADD, 1, 1);
    // 0 stands for no answer yet, which works because a ping is answered with 42.
    ASSERT_TRUE(PumpUntil([&] { return nOtherGot.load() != 0; }));
    bStop = true;
    other.join();
    EXPECT_EQ(nMineGot, 2);
    EXPECT_EQ(nOtherGot.load(), 42);
    DestroyWindow(hMine);
}

TEST(SendMessageTest, SenderIsReleasedWhenTheOwnerThreadEnds) {
    std::promise<std::pair<HWND, std::thread::id>> ready;
    std::promise<void> release;
    std::thread owner([&] {
        ready.set_value({MakeWindow(), std::this_thread::get_id()});
        // Ends without ever running a message loop.
        release.get_future().wait();
    });
    auto [hWnd, idOwner] = ready.get_future().get();
    std::future<LRESULT> result = SendFromAnotherThread(hWnd, WM_TEST_PING, 0, 0);
    // The owner ends only once the sender is really blocked on it: its message
    // waits in the owner's queue.
    EXPECT_TRUE(PollUntil([idOwner = idOwner] { return SentWaiting(idOwner) == 1; })) << "the message never arrived";
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
    // The owner now ends with the message still in its queue, and that end has to release the
    // sender.
    release.set_value();
    owner.join();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    // 0 and not 42: the sender was let go without TestProc ever seeing the ping.
    EXPECT_EQ(result.get(), 0);
}

std::vector<WPARAM> s_vActivations;

LRESULT ActivationProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The low word of wParam holds the activation state; the high word tells whether the window is
    // minimised and is left out.
    if (uMsg == WM_ACTIVATE) s_vActivations.push_back(LOWORD(wParam));
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Posts its own command during initialisation, so the dialog closes only once its modal loop runs
// and fetches it.
INT_PTR ClosesItself(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
    if (uMsg == WM_INITDIALOG) PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    if (uMsg == WM_COMMAND) EndDialog(hDlg, IDOK);
    return uMsg == WM_INITDIALOG || uMsg == WM_COMMAND;
}

TEST(ActivationTest, AModalDialogDeactivatesItsOwnerUntilItCloses) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ActivationProc;
    wc.lpszClassName = u"ActivationTestWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    s_vActivations.clear();
    HWND hWnd = CreateWindowExW(0, u"ActivationTestWindow", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(GetActiveWindow(), hWnd);
    DLGTEMPLATEW tmpl{DS_SETFONT, 100, 100, u"MS Shell Dlg", 8, nullptr, 0};
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &tmpl, hWnd, ClosesItself, 0), IDOK);
    // Active when created, inactive when the dialog takes over, active again when it closes.
    const std::vector<WPARAM> vExpected = {WA_ACTIVE, WA_INACTIVE, WA_ACTIVE};
    EXPECT_EQ(s_vActivations, vExpected);
    EXPECT_EQ(GetActiveWindow(), hWnd);
    // A modal dialog disables its owner while it is open, so this shows that closing it enabled
    // the owner again.
    EXPECT_TRUE(IsWindowEnabled(hWnd));
    DestroyWindow(hWnd);
}

bool s_bOpenOnActivate = false;
bool s_bDialogWasActive = false;

INT_PTR ChecksItsActivation(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
    if (uMsg == WM_INITDIALOG) PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
    if (uMsg == WM_COMMAND) {
        // Read when the posted command arrives, by which time the modal loop is running and the
        // nested activation has had its chance to go wrong.
        s_bDialogWasActive = GetActiveWindow() == hDlg;
        EndDialog(hDlg, IDOK);
    }
    return uMsg == WM_INITDIALOG || uMsg == WM_COMMAND;
}

LRESULT OpensDialogOnActivate(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && s_bOpenOnActivate) {
        // Cleared before the dialog opens: closing it activates this window again, which would
        // otherwise open another one, without end.
        s_bOpenOnActivate = false;
        static const DLGTEMPLATEW s_Template{DS_SETFONT, 100, 100, u"MS Shell Dlg", 8, nullptr, 0};
        DialogBoxIndirectParamW(nullptr, &s_Template, hWnd, ChecksItsActivation, 0);
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

TEST(ActivationTest, ADialogOpenedWhileActivatingIsActiveItself) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OpensDialogOnActivate;
    wc.lpszClassName = u"OpensOnActivate";
    ASSERT_TRUE(RegisterClassW(&wc));
    s_bOpenOnActivate = true;
    s_bDialogWasActive = false;
    // Showing the window activates it inside this call, so the nested dialog opens, checks itself
    // and closes before the call returns.
    HWND hWnd = CreateWindowExW(0, u"OpensOnActivate", u"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_TRUE(s_bDialogWasActive);
    EXPECT_EQ(GetActiveWindow(), hWnd);
    DestroyWindow(hWnd);
}

TEST(PostMessageTest, MessagesForADestroyedWindowAreDropped) {
    HWND hWnd = MakeWindow();
    ASSERT_TRUE(PostMessageW(hWnd, WM_TEST_PING, 0, 0));
    DestroyWindow(hWnd);
    MSG msg{};
    // Takes out other messages without dispatching them and stops at the ping. If the ping is not
    // there, the loop ends on an empty queue and the check below fails.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_TEST_PING) {
    }
    ASSERT_EQ(msg.message, WM_TEST_PING);
    // The message posted before the destruction can still be fetched, but dispatching it reaches
    // no window procedure, hence 0 instead of 42.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_FALSE(PostMessageW(hWnd, WM_TEST_PING, 0, 0));
    EXPECT_EQ(SendMessageW(hWnd, WM_TEST_PING, 0, 0), 0);
}

TEST(TimerTest, FiresOnItsWindowsThreadAndStopsWhenKilled) {
    HWND hWnd = MakeWindow();
    ASSERT_EQ(SetTimer(hWnd, 9, 5, nullptr), 9u);
    int nFired = 0;
    EXPECT_TRUE(PollUntil([&] {
        MSG msg;
        // Stops at the second tick, so the count cannot run past the exact value that the poll
        // waits for.
        while (nFired < 2 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == hWnd && msg.wParam == 9) ++nFired;
            DispatchMessageW(&msg);
        }
        return nFired == 2;
    }));
    EXPECT_TRUE(KillTimer(hWnd, 9));
    // The second call finds no timer left, which shows that the first one removed it.
    EXPECT_FALSE(KillTimer(hWnd, 9));
    // Longer than the timer's period: a timer still set would be due by now.
    std::this_thread::sleep_for(20ms);
    // Everything still queued is drained, so a tick left over from before the kill would be caught
    // as well.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(msg.message, WM_TIMER);
    DestroyWindow(hWnd);
    EXPECT_EQ(SetTimer(hWnd, 1, 5, nullptr), 0u);
}

TEST(QuitTest, QuitInsideAModalLoopEndsItAndReachesTheOuterLoop) {
    HWND hWnd = MakeWindow();
    DLGTEMPLATEW tmpl{DS_SETFONT, 100, 100, u"MS Shell Dlg", 8, nullptr, 0};
    // Leaves an ordinary message waiting along with the quit, so the modal loop has to get past it
    // too.
    PostMessageW(hWnd, WM_TEST_PING, 0, 0);
    PostQuitMessage(3);
    // This dialog procedure never calls EndDialog, so only the quit can end the loop.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &tmpl, hWnd, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; },
                                      0),
              IDCANCEL);
    // So does a message box opened afterwards: it returns at once.
    EXPECT_EQ(MessageBoxW(hWnd, u"текст", u"заголовок", MB_OKCANCEL), IDCANCEL);
    MSG msg;
    // False means that WM_QUIT was fetched. Both modal loops must have passed it on with its exit
    // code, and the ping must already be gone, or it would come out here first.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindow(hWnd);
}

// Presses a button of the box that becomes active, from another thread.
std::thread PressWhenShown(HWND hOwner, int nPress) {
    // The caller must join the returned thread, since destroying a std::thread that is still
    // joinable ends the program.
    return std::thread([hOwner, nPress] {
        HWND hBox = nullptr;
        PollUntil([&] {
            // Whatever active window is not the owner is taken for the box.
            hBox = GetActiveWindow();
            return hBox && hBox != hOwner;
        });
        PostMessageW(hBox, WM_COMMAND, static_cast<WPARAM>(nPress), 0);
    });
}

TEST(MessageBoxTest, ReturnsTheButtonChosenFromAnotherThread) {
    HWND hWnd = MakeWindow();
    struct Case {
        UINT uType;
        int nPress;
        int nExpected;
    };
    const Case cases[] = {{MB_OK, IDOK, IDOK}, {MB_OKCANCEL, IDOK, IDOK}, {MB_OKCANCEL, IDCANCEL, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPress);
        // Started first because MessageBoxW blocks until a button is pressed.
        std::thread presser = PressWhenShown(hWnd, c.nPress);
        EXPECT_EQ(MessageBoxW(hWnd, u"Текст", u"Заголовок", c.uType), c.nExpected);
        // Joined before the next case, so a late press cannot land in the next box.
        presser.join();
        EXPECT_TRUE(IsWindowEnabled(hWnd));
    }
    DestroyWindow(hWnd);
}

TEST(SaveFileTest, ProposesAFreeNameAndRefusesWhatDoesNotFit) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    std::filesystem::path pathRoot =
        std::filesystem::temp_directory_path() / ("moxel-save-" + std::to_string(getpid()));
    std::filesystem::create_directories(pathRoot / "My Documents");
    // Takes the first name, so the proposal must move on to "Текст 2.txt".
    std::ofstream(pathRoot / "My Documents" / "Текст 1.txt") << "taken";
    // The folder stands in for the device's root; the path expected back starts below it, at "\My
    // Documents".
    setenv("MOXEL_DEVICE_ROOT", pathRoot.c_str(), 1);
    HWND hWnd = MakeWindow();
    struct Case {
        const char* pszName;
        DWORD nMax;
        int nPress;
        BOOL bExpected;
        std::u16string strExpected;
    };
    const Case cases[] = {
        {"saved", 260, IDOK, TRUE, u"\\My Documents\\Текст 2.txt"},
        {"cancelled", 260, IDCANCEL, FALSE, u""},
        {"buffer too small", 8, IDOK, FALSE, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Zeroed for each case, so a refused or cancelled call must leave it reading as empty.
        char16_t szFile[260] = {};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = 76;
        ofn.hwndOwner = hWnd;
        ofn.lpstrFile = szFile;
        // Only the stated size shrinks; the array stays at 260. The path has 25 characters and a
        // terminator, so it cannot fit in 8.
        ofn.nMaxFile = c.nMax;
        // A buffer too small is refused before anything is shown.
        std::thread presser;
        // No presser for the refused case: no box would appear, and the thread would poll in vain.
        if (c.nMax > 8) presser = PressWhenShown(hWnd, c.nPress);
        EXPECT_EQ(GetSaveFileNameW(&ofn), c.bExpected);
        if (presser.joinable()) presser.join();
        EXPECT_TRUE(std::u16string(szFile) == c.strExpected);
    }
    DestroyWindow(hWnd);
    // Environment variables last for the whole process, so this one is removed before other tests
    // run.
    unsetenv("MOXEL_DEVICE_ROOT");
    std::filesystem::remove_all(pathRoot);
}

}  // namespace
