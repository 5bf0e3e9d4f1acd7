/*
 * Drives the running program from lines of text and reads its screen back as text. Run and
 * RunInteractive hand trimmed lines to RunLine, which splits off the first word and either does
 * the work itself or passes the arguments to the method for that command. Commands that should
 * change the screen note the frame's serial number or the key's sequence number, act, and then
 * wait for a newer frame, so that the next line sees the result. NotifyProgramEnded sets a flag
 * shared through the mutex and condition variable, which cuts short the waits made in Wait and
 * WaitProgramEnd. Window records are read under the table lock, which is released before messages
 * go out.
 */
#include "platform/ui/Automation.h"

#include "platform/device/Power.h"
#include "platform/fs/OutsideFile.h"
#include "platform/image/ImageFile.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Quit.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

namespace ui {

namespace {

constexpr int kDefaultExpectMs = 5000;
// How long a key may take to show its effect before the script goes on anyway.
constexpr int kKeySettleMs = 5000;
// How long "answer" keeps looking for a message box that has not come up yet.
constexpr int kAnswerWaitMs = 5000;
constexpr int kPollMs = 20;
// How long the program may take to end after "quit" (or the script's end).
constexpr int kQuitWaitMs = 15000;
// One hour. ParseMs refuses longer waits, so a mistyped number cannot hold a script for days.
constexpr int kMaxWaitMs = 3600 * 1000;
// Scripts are typed by people: a megabyte is tens of thousands of lines.
constexpr std::size_t kMaxScriptBytes = 1u << 20;
// How long Run waits for a screen thread to exist before it starts with the first line anyway.
constexpr int kScreenWaitMs = 10000;

struct CKeyName {
    const char* m_pszName;
    UINT m_uVk;
};

constexpr CKeyName kKeys[] = {
    {"left-soft", VK_TSOFT1}, {"right-soft", VK_TSOFT2}, {"up", VK_UP},        {"down", VK_DOWN},
    {"left", VK_LEFT},        {"right", VK_RIGHT},       {"enter", VK_RETURN}, {"back", VK_TBACK},
};

// Carriage returns count as blanks, so scripts with Windows line ends work. A string of blanks
// alone gives an empty one.
std::string Trim(const std::string& str) {
    std::size_t b = str.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = str.find_last_not_of(" \t\r\n");
    return str.substr(b, e - b + 1);
}

// A decimal number of at most nine digits.
bool ParseNumber(const std::string& str, int& n) {
    // Nine digits make at most 999999999, which fits a 32-bit int, so the conversion below can
    // neither overflow nor throw. Signs and blanks are refused too.
    if (str.empty() || str.size() > 9) return false;
    for (char c : str)
        if (c < '0' || c > '9') return false;
    n = static_cast<int>(std::stol(str));
    return true;
}

// Leaves nMs as it was on failure, so a default set by the caller survives.
bool ParseMs(const std::string& str, int& nMs) {
    int n = 0;
    if (!ParseNumber(str, n) || n > kMaxWaitMs) return false;
    nMs = n;
    return true;
}

// Splits "TEXT [MS]": a quoted TEXT, or the last word as MS when it is a number.
bool ParseExpect(const std::string& strArgs, std::string& strText, int& nMs) {
    // Examples: Saved 3 2000 looks for "Saved 3" for 2000 ms, and Item 5 looks for "Item" for 5
    // ms, which is why a text ending in a number needs quotes. A lone 2000 has no blank before it
    // and is taken as the text.
    nMs = kDefaultExpectMs;
    if (!strArgs.empty() && strArgs[0] == '"') {
        std::size_t nClose = strArgs.find('"', 1);
        if (nClose == std::string::npos) return false;
        strText = strArgs.substr(1, nClose - 1);
        std::string strRest = Trim(strArgs.substr(nClose + 1));
        // After a closing quote only a valid time may follow; anything else makes the command fail
        // instead of becoming part of the text.
        return strRest.empty() || ParseMs(strRest, nMs);
    }
    strText = strArgs;
    std::size_t nSpace = strArgs.find_last_of(" \t");
    if (nSpace != std::string::npos) {
        int n = 0;
        // A last word that is no number, or one above the longest wait, stays part of the text:
        // Total 5000000 is searched for whole.
        if (ParseMs(strArgs.substr(nSpace + 1), n)) {
            nMs = n;
            strText = Trim(strArgs.substr(0, nSpace));
        }
    }
    return !strText.empty();
}

// Keeps a text on one line of the dump. Quotes and backslashes are escaped as well, so that a real
// line break (\n) differs from a backslash followed by an n (\\n).
std::string Quote(const std::u16string& str) {
    std::string s = ToU8(str);
    std::string out = "\"";
    for (char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '"' || c == '\\') (out += '\\') += c;
        else out += c;
    }
    return out + "\"";
}

const char* KindName(EWindowKind e) {
    switch (e) {
    case EWindowKind::Dialog: return "dialog";
    case EWindowKind::Static: return "static";
    case EWindowKind::Button: return "button";
    case EWindowKind::Edit: return "edit";
    case EWindowKind::ListBox: return "listbox";
    case EWindowKind::MenuBar: return "softkeys";
    case EWindowKind::MessageBox: return "messagebox";
    default: return "window";
    }
}

// Lists a menu by position, since separators and submenus have no command id to go by. nSel is the
// highlighted position; -1 matches no item, as for the soft keys.
void DumpMenuItems(std::ostringstream& out, HMENU hMenu, int nSel, const std::string& strIndent) {
    int n = GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i) {
        UINT uState = GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        char16_t sz[256];
        GetMenuStringW(hMenu, static_cast<UINT>(i), sz, 256, MF_BYPOSITION);
        out << strIndent << (uState & MF_SEPARATOR ? "separator" : (uState & MF_POPUP) ? "popup" : "item");
        // Only plain items carry a command id, the number that "send" or a program's handler would
        // see.
        if (!(uState & (MF_SEPARATOR | MF_POPUP))) out << " id=" << GetMenuItemID(hMenu, i);
        out << " text=" << Quote(sz) << " enabled=" << ((uState & (MF_GRAYED | MF_DISABLED)) ? 0 : 1)
            << " checked=" << ((uState & MF_CHECKED) ? 1 : 0) << (i == nSel ? " highlighted" : "") << "\n";
    }
}

// Prints a window and then its children, two blanks deeper per level. The caller holds the table
// lock, and a handle without a record prints nothing. Hidden children are listed with visible=0,
// while DumpScreen leaves out hidden top-level windows altogether.
void DumpWindow(std::ostringstream& out, CWindowTable& table, HWND hWnd, int nDepth) {
    CWindowData* p = table.Find(hWnd);
    if (!p) return;
    std::string strIndent(static_cast<std::size_t>(nDepth) * 2, ' ');
    RECT rc;
    GetWindowRect(hWnd, &rc);
    out << strIndent << KindName(p->m_eKind) << " class=" << Quote(p->m_strClass) << " id=" << p->m_nId
        << " text=" << Quote(p->m_strText) << " visible=" << ((p->m_dwStyle & WS_VISIBLE) ? 1 : 0)
        << " enabled=" << ((p->m_dwStyle & WS_DISABLED) ? 0 : 1) << " checked=0"
        << " rect=" << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    if (CMessageBoxData* pBox = p->As<CMessageBoxData>()) out << " caption=" << Quote(pBox->m_strCaption);
    // Handles are compared by their key, after checking that there is an active window at all; the
    // focus below is tested the same way.
    if (table.m_hActive && HandleKey(table.m_hActive) == HandleKey(hWnd)) out << " active";
    if (table.m_hFocus && HandleKey(table.m_hFocus) == HandleKey(hWnd)) out << " focused";
    if (CListBoxData* pList = p->As<CListBoxData>())
        out << " items=" << pList->m_vItems.size() << " selected=" << pList->m_nCurSel;
    out << "\n";
    if (CMenuBarData* pBar = p->As<CMenuBarData>()) DumpMenuItems(out, pBar->m_hMenu, -1, strIndent + "  ");
    for (HWND hChild : p->m_vChildren) DumpWindow(out, table, hChild, nDepth + 1);
}

// The texts of controls and message boxes that are shown (with their parents).
void CollectWindowTexts(std::vector<std::u16string>& v) {
    CTableLock lock;
    CWindowTable& table = lock.Table();
    for (auto& [key, p] : table.m_mapWindows) {
        bool bShown = true;
        // Climbs from the window through its parents and stops at the first hidden one: a visible
        // label in a hidden dialog does not count as shown.
        for (CWindowData* q = p.get(); q && bShown; q = table.Find(q->m_hParent))
            bShown = (q->m_dwStyle & WS_VISIBLE) != 0;
        if (!bShown) continue;
        // A top-level window's title is not shown: windows are full-screen,
        // without a caption.
        if (p->m_hParent || p->m_eKind == EWindowKind::MessageBox) v.push_back(p->m_strText);
        if (CMessageBoxData* pBox = p->As<CMessageBoxData>()) v.push_back(pBox->m_strCaption);
    }
}

}  // namespace

// Windows and popups are read as they are now, but the painted texts come from the newest
// published frame, so the two can differ for a moment after a change.
std::string DumpScreen() {
    std::ostringstream out;
    {
        // The block ends the lock before the popups and the frame are fetched.
        CTableLock lock;
        for (HWND h : lock.Table().m_vZOrder) {
            CWindowData* p = lock.Find(h);
            if (!p || !(p->m_dwStyle & WS_VISIBLE)) continue;
            DumpWindow(out, lock.Table(), h, 0);
        }
    }
    int nLevel = 0;
    for (const COpenPopup& popup : OpenPopups()) {
        out << "popup level=" << nLevel++ << "\n";
        DumpMenuItems(out, popup.m_hMenu, popup.m_nSel, "  ");
    }
    CScreenFrame frame = LatestFrame();
    for (const CPaintedText& text : frame.m_vTexts)
        out << "painted text=" << Quote(text.m_strText) << " rect=" << text.m_rc.left << "," << text.m_rc.top << ","
            << text.m_rc.right << "," << text.m_rc.bottom << "\n";
    return out.str();
}

// Gathers the texts of windows, of the newest frame and of open popups, then looks for strText
// inside each one separately. The search minds upper and lower case, and a phrase split over two
// controls or two painted pieces is not found.
bool ScreenShows(const std::u16string& strText) {
    std::vector<std::u16string> v;
    CollectWindowTexts(v);
    for (const CPaintedText& text : LatestFrame().m_vTexts) v.push_back(text.m_strText);
    for (const COpenPopup& popup : OpenPopups()) {
        int n = GetMenuItemCount(popup.m_hMenu);
        for (int i = 0; i < n; ++i) {
            char16_t sz[256];
            GetMenuStringW(popup.m_hMenu, static_cast<UINT>(i), sz, 256, MF_BYPOSITION);
            v.push_back(sz);
        }
    }
    for (const std::u16string& str : v)
        if (str.find(strText) != std::u16string::npos) return true;
    return false;
}

// On failure the lines loaded earlier stay, because LoadText has not run yet.
bool CAutomationScript::Load(const std::string& strPath, std::string& strError) {
    std::string strText;
    const LONG nRead = ReadOutsideFile(strPath, kMaxScriptBytes, &strText);
    if (nRead != ERROR_SUCCESS) {
        strError = "cannot read the script " + strPath + ": " + DescribeFileError(nRead);
        return false;
    }
    LoadText(strText);
    return true;
}

void CAutomationScript::LoadText(const std::string& strText) {
    m_vLines.clear();
    std::istringstream in(strText);
    std::string strLine;
    int nNumber = 0;
    while (std::getline(in, strLine)) {
        ++nNumber;
        std::string str = Trim(strLine);
        if (str.empty() || str[0] == '#') continue;
        m_vLines.push_back(CLine{nNumber, str});
    }
}

void CAutomationScript::NotifyProgramEnded() {
    {
        // The flag changes under the mutex. Otherwise a waiter that had just found it false, but
        // was not asleep yet, would miss the notification and sleep out its whole time.
        std::lock_guard lock(m_mutex);
        m_bEnded = true;
    }
    m_cv.notify_all();
}

// Returns at once when the program has ended already, since the condition is tested before
// sleeping.
bool CAutomationScript::WaitProgramEnd(int nMs) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nMs), [&] { return m_bEnded.load(); });
}

// The reverse of WaitProgramEnd: true when the full time passed with the program still running,
// false as soon as it has ended.
bool CAutomationScript::Wait(int nMs) {
    std::unique_lock lock(m_mutex);
    return !m_cv.wait_for(lock, std::chrono::milliseconds(nMs), [&] { return m_bEnded.load(); });
}

// Looks before it waits, so a time of 0 still checks the screen. With 50 ms it looks at about 0,
// 20, 40 and 60 ms; a last look after the time is up, or after the program's end, decides the
// result.
bool CAutomationScript::Expect(const std::string& strText, int nMs) {
    std::u16string str = ToU16(strText);
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    for (;;) {
        if (ScreenShows(str)) return true;
        if (std::chrono::steady_clock::now() >= tEnd || !Wait(kPollMs)) return ScreenShows(str);
    }
}

bool CAutomationScript::Answer(const std::string& strWhich, std::string& strError) {
    // Zero marks a word that is neither button, which works because IDOK and IDCANCEL are both
    // nonzero.
    int nId = strWhich == "ok" ? IDOK : strWhich == "cancel" ? IDCANCEL : 0;
    if (!nId) {
        strError = "answer takes ok or cancel";
        return false;
    }
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    for (;;) {
        HWND hBox = nullptr;
        {
            CTableLock lock;
            // The search does not stop at the first hit: the order runs from bottom to top, so the
            // last match is the topmost box. A box whose modal loop has ended is passed over, so
            // that two "answer" lines in a row do not both hit the same box.
            for (HWND h : lock.Table().m_vZOrder)
                if (CWindowData* p = lock.Find(h); p && (p->m_dwStyle & WS_VISIBLE))
                    if (CMessageBoxData* pBox = p->As<CMessageBoxData>(); pBox && !pBox->m_modal.m_bEnded) hBox = h;
        }
        if (hBox) {
            // The buttons of a box are its soft keys. Checking their ids first makes "answer
            // cancel" fail on a box that offers only OK, instead of posting a command no person
            // could give.
            HMENU hKeys = GetMenuBarMenu(SHFindMenuBar(hBox));
            bool bHas = false;
            for (int i = 0; i < GetMenuItemCount(hKeys); ++i) bHas |= GetMenuItemID(hKeys, i) == static_cast<UINT>(nId);
            if (!bHas) {
                strError = "the message box on the screen has no " + strWhich + " button";
                return false;
            }
            // Read before posting. Taken afterwards, the number might already belong to the frame
            // that shows the effect, and the wait would then run its full five seconds for another
            // one.
            std::uint64_t nSerial = LatestFrame().m_nSerial;
            PostMessageW(hBox, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(nId), 0), 0);
            // The result is not checked: an answer that leads to no new frame in time is still an
            // answer given.
            WaitForFrame(0, nSerial, kKeySettleMs);
            return true;
        }
        if (std::chrono::steady_clock::now() >= tEnd || !Wait(kPollMs)) break;
    }
    strError = "no message box on the screen";
    return false;
}

bool CAutomationScript::Screenshot(const std::string& strPath, std::string& strError) {
    std::uint64_t nSerial = LatestFrame().m_nSerial;
    // Ask for a fresh frame so that the picture shows the screen as it is now.
    RunOnScreenThread([] { MarkScreenDirty(); });
    // If no newer frame arrives in time, the latest one there is gets saved.
    WaitForFrame(0, nSerial, kKeySettleMs);
    CScreenFrame frame = LatestFrame();
    if (frame.m_vRgb.empty()) {
        strError = "nothing has been shown on the screen yet";
        return false;
    }
    return SavePng(strPath, frame.m_vRgb.data(), frame.m_nWidth, frame.m_nHeight, 3, strError);
}

// RequestQuit only asks; success means that NotifyProgramEnded came within the waiting time.
bool CAutomationScript::QuitAndWait(std::string& strError) {
    RequestQuit();
    if (WaitProgramEnd(kQuitWaitMs)) return true;
    strError = "the program did not end";
    return false;
}

// Goes on without waiting for a frame, as a power change need not alter the screen; a script that
// depends on its effect should follow with "expect".
bool CAutomationScript::Power(const std::string& strArgs, std::string& strError) {
    if (strArgs != "on" && strArgs != "off") {
        strError = "power takes on or off";
        return false;
    }
    SimulatePowerTransition(strArgs == "on");
    return true;
}

// The switch is made on the screen's thread, and a refusal to run it there is reported as having
// no screen. The serial number is taken first, for the reason given in Answer.
bool CAutomationScript::Foreground(const std::string& strArgs, std::string& strError) {
    if (strArgs != "other" && strArgs != "moxel") {
        strError = "foreground takes other or moxel";
        return false;
    }
    bool bOther = strArgs == "other";
    std::uint64_t nSerial = LatestFrame().m_nSerial;
    if (!RunOnScreenThread([bOther] { SetOtherProgramInFront(bOther); })) {
        strError = "the program shows no screen";
        return false;
    }
    WaitForFrame(0, nSerial, kKeySettleMs);
    return true;
}

namespace {

// The program's main window: its first top-level window that nobody owns.
HWND MainWindow() {
    // Dialogs, message boxes and soft-key bars have kinds of their own and are passed over. As the
    // order runs from the bottom up, the lowest window that fits is chosen.
    CTableLock lock;
    for (HWND h : lock.Table().m_vZOrder)
        if (CWindowData* p = lock.Find(h); p && p->m_eKind == EWindowKind::Normal && !p->m_hOwner) return h;
    return nullptr;
}

// "MESSAGE WPARAM [TEXT]", TEXT perhaps in double quotes.
bool ParseSend(const std::string& strArgs, int& nMessage, int& nWParam, std::string& strText, bool& bText) {
    std::istringstream in(strArgs);
    std::string strMessage, strWParam;
    in >> strMessage >> strWParam;
    // The position is -1 when the second word ended the line, because the stream is then at its
    // end: 1024 5 has no text, while 1024 5 abc leaves " abc" to be trimmed.
    std::streamoff nRest = in.tellg();
    strText = nRest < 0 ? std::string() : Trim(strArgs.substr(static_cast<std::size_t>(nRest)));
    // Decided before the quotes come off, so that a pair of quotes with nothing between them sends
    // an empty string and not null.
    bText = !strText.empty();
    if (bText && strText.front() == '"') {
        if (strText.size() < 2 || strText.back() != '"') return false;
        strText = strText.substr(1, strText.size() - 2);
    }
    return ParseNumber(strMessage, nMessage) && ParseNumber(strWParam, nWParam);
}

}  // namespace

// Success means that the message is on its way, not that it was handled; the program's reply is
// dropped. Use "expect" or "answer" to follow what it caused.
bool CAutomationScript::Send(const std::string& strArgs, std::string& strError) {
    int nMessage = 0, nWParam = 0;
    std::string strText;
    bool bText = false;
    if (!ParseSend(strArgs, nMessage, nWParam, strText, bText)) {
        strError = "send takes a message number, a wParam number and optionally a text";
        return false;
    }
    HWND hMain = MainWindow();
    if (!hMain) {
        strError = "the program has no main window";
        return false;
    }
    // The sender waits until the program has handled the message, perhaps
    // after a message box was answered, so it is a thread of its own; the text
    // lives as long as that thread.
    std::thread([hMain, nMessage, nWParam, str = ToU16(strText), bText] {
        SendMessageW(hMain, static_cast<UINT>(nMessage), static_cast<WPARAM>(nWParam),
                     bText ? reinterpret_cast<LPARAM>(str.c_str()) : 0);
    }).detach();
    return true;
}

// Returns false with strError set when a command fails. bQuit tells the caller that the line was
// "quit", whether or not the program ended.
bool CAutomationScript::RunLine(const CLine& line, bool& bQuit, std::string& strError) {
    std::size_t nSpace = line.m_strText.find_first_of(" \t");
    std::string strCommand = line.m_strText.substr(0, nSpace);
    std::string strArgs = nSpace == std::string::npos ? std::string() : Trim(line.m_strText.substr(nSpace + 1));
    if (strCommand == "wait") {
        int nMs = 0;
        if (!ParseMs(strArgs, nMs)) {
            strError = "wait takes milliseconds";
            return false;
        }
        if (!Wait(nMs)) {
            strError = "the program ended during the wait";
            return false;
        }
        return true;
    }
    if (strCommand == "key") {
        for (const CKeyName& key : kKeys)
            if (strArgs == key.m_pszName) {
                // The sequence number ties the wait to this key: a frame reports how many keys had
                // been handled when it was composed, so a frame made for another reason beforehand
                // does not end the wait.
                std::uint64_t nSeq = InjectKey(key.m_uVk);
                if (!nSeq) {
                    strError = "the program shows no screen";
                    return false;
                }
                WaitForFrame(nSeq, 0, kKeySettleMs);
                return true;
            }
        strError = "unknown key " + strArgs;
        return false;
    }
    if (strCommand == "expect") {
        std::string strText;
        int nMs = 0;
        if (!ParseExpect(strArgs, strText, nMs)) {
            strError = "expect takes a text and optionally milliseconds";
            return false;
        }
        if (!Expect(strText, nMs)) {
            strError = "\"" + strText + "\" is not on the screen";
            return false;
        }
        return true;
    }
    if (strCommand == "answer") return Answer(strArgs, strError);
    if (strCommand == "power") return Power(strArgs, strError);
    if (strCommand == "foreground") return Foreground(strArgs, strError);
    if (strCommand == "send") return Send(strArgs, strError);
    if (strCommand == "screenshot") {
        if (strArgs.empty()) {
            strError = "screenshot takes a file name";
            return false;
        }
        return Screenshot(strArgs, strError);
    }
    // "dump" and "quit" take no arguments; with any they fall through to the unknown-command
    // error.
    if (strCommand == "dump" && strArgs.empty()) {
        std::fputs(DumpScreen().c_str(), stdout);
        // Flushed so that a reader at the other end of a pipe gets the dump before the next
        // command runs.
        std::fflush(stdout);
        return true;
    }
    if (strCommand == "quit" && strArgs.empty()) {
        // Set before the wait, so that RunInteractive stops reading even if the program fails to
        // end in time.
        bQuit = true;
        return QuitAndWait(strError);
    }
    strError = "unknown command";
    return false;
}

// One read may bring half a line or several. Input is collected in strPending and cut at line
// feeds: "key up" and "key do" arriving together run the first line and keep the second until "wn"
// and its line feed come.
void CAutomationScript::RunInteractive(int nFd) {
    std::string strPending;
    int nNumber = 0;
    while (!m_bEnded) {
        pollfd pfd{nFd, POLLIN, 0};
        // Polling in short steps lets the reader notice the program's end.
        if (poll(&pfd, 1, kPollMs * 10) <= 0) continue;
        char buf[256];
        ssize_t n = read(nFd, buf, sizeof buf);
        if (n <= 0) return;
        strPending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nEnd; (nEnd = strPending.find('\n')) != std::string::npos;) {
            std::string strLine = Trim(strPending.substr(0, nEnd));
            strPending.erase(0, nEnd + 1);
            ++nNumber;
            if (strLine.empty() || strLine[0] == '#') continue;
            bool bQuit = false;
            std::string strError;
            if (!RunLine(CLine{nNumber, strLine}, bQuit, strError))
                std::fprintf(stderr, "%s: %s\n", strLine.c_str(), strError.c_str());
            if (bQuit) return;
        }
    }
}

// Stops at the first line that fails and prints that line and the screen at that moment to
// standard error. Reaching the end of the script counts as success and does not itself ask the
// program to quit.
bool CAutomationScript::Run() {
    // The program needs a moment to show its first window.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kScreenWaitMs);
    while (ScreenThread() == std::thread::id() && !m_bEnded && std::chrono::steady_clock::now() < tEnd) Wait(kPollMs);
    for (const CLine& line : m_vLines) {
        bool bQuit = false;
        std::string strError;
        if (m_bEnded && !bQuit) strError = "the program ended before this line";
        if (strError.empty() && RunLine(line, bQuit, strError)) {
            if (bQuit) return true;
            continue;
        }
        std::fprintf(stderr, "script line %d: %s: %s\n", line.m_nNumber, line.m_strText.c_str(), strError.c_str());
        std::fputs(DumpScreen().c_str(), stderr);
        std::fflush(stderr);
        return false;
    }
    return true;
}

}  // namespace ui
