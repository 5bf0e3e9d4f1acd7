#pragma once
// The automation interface: a script of commands, one a line, that drives the
// running program from a thread of its own, as a person at the phone would.
//
//   wait MS                  let the program run for MS milliseconds
//   key NAME                 press and release left-soft, right-soft, up, down,
//                            left, right, enter or back
//   expect TEXT [MS]         wait at most MS (default 5000) until TEXT is part of
//                            a text on the screen (a visible window's or
//                            control's text, a message box, a soft key, a menu
//                            item or anything painted); TEXT may be written in
//                            double quotes, so that it can end in a number
//   answer ok|cancel         press that button of the message box on the screen
//   screenshot FILE          save the screen as PNG
//   dump                     print the windows, controls, open menus and
//                            painted texts to standard output
//   quit                     end the program as its exit command would; the
//                            script ends there
//   power on|off             the device's power goes on or off: a transition
//                            that the power manager tells every program
//                            that asked for power notifications
//   foreground other|moxel   another program comes in front of this one (no
//                            window of this one is then active), or this one
//                            comes back
//   send MESSAGE WPARAM [TEXT]
//                            sends window message MESSAGE (a number) to the
//                            program's main window, its first top-level
//                            window, from a thread of its own, with WPARAM (a
//                            number) and TEXT as lParam (a wide string, or
//                            null without TEXT; quote it to keep blanks); the
//                            script goes on while the program handles it, as
//                            it would for another thread of the program
//
// Empty lines and lines starting with # are skipped.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class CAutomationScript {
public:
    // False, with strError set, when the file cannot be read.
    bool Load(const std::string& strPath, std::string& strError);
    // Parses a script held in memory (for tests); never fails.
    void LoadText(const std::string& strText);

    // Runs every command; false when one failed (reported on standard error).
    bool Run();

    // Reads commands from a terminal (file descriptor nFd) as they are typed,
    // until "quit", the end of input or the program's end; errors are told
    // and the reading goes on.
    void RunInteractive(int nFd);

    // Called when the program has ended; waits in the script end at once.
    void NotifyProgramEnded();
    bool ProgramEnded() const { return m_bEnded; }
    // Waits at most nMs for the program to end; whether it did.
    bool WaitProgramEnd(int nMs);

private:
    struct CLine {
        int m_nNumber;
        std::string m_strText;
    };

    bool RunLine(const CLine& line, bool& bQuit, std::string& strError);
    bool Wait(int nMs);
    bool Expect(const std::string& strText, int nMs);
    bool Answer(const std::string& strWhich, std::string& strError);
    bool Screenshot(const std::string& strPath, std::string& strError);
    bool QuitAndWait(std::string& strError);
    bool Power(const std::string& strArgs, std::string& strError);
    bool Foreground(const std::string& strArgs, std::string& strError);
    bool Send(const std::string& strArgs, std::string& strError);

    std::vector<CLine> m_vLines;
    std::atomic<bool> m_bEnded{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// The screen as text: every window and control, the open popups and the texts
// painted into the newest frame.
std::string DumpScreen();

// Whether the text appears on the screen now.
bool ScreenShows(const std::u16string& strText);

}  // namespace ui
