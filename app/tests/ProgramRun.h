#pragma once
// The real program, headless, on a device root of its own, driven by an
// automation script as a new user would drive it; for the application's
// tests. Each test gets a fresh folder with the device root, its scripts, the
// program's output and the camera's pictures. Screenshots go to the build
// folder (MOXEL_ARTEFACTS) for people to look at.

#include "content/TaggedData.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct CRun {
    int m_nExit = -1;  // -1 when the program had to be killed or did not end normally
    std::string m_strOut;
    std::string m_strErr;
};

class CProgramTest : public ::testing::Test {
protected:
    // Generous: the splash alone takes three seconds, and sanitizers slow things.
    static constexpr int kRunTimeoutSeconds = 120;

    void SetUp() override;
    void TearDown() override;

    // Runs the program with the script (none when empty) and extra arguments
    // (separated by blanks) until it ends.
    CRun Run(const std::string& strScript, const std::string& strArgs = "", const std::string& strTag = "run");
    // Starts it and returns at once; Finish waits for it (killing it after the
    // time limit), Kill ends it as a crash would.
    pid_t Start(const std::string& strScript, const std::string& strArgs, const std::string& strTag);
    // Port 1 on loopback: nothing listens there.
    static constexpr char kClosedLoopbackProxy[] = "http://127.0.0.1:1";
    static void KeepOffTheNetwork(std::map<std::string, std::string>& mapEnv);
    CRun Finish(pid_t pid, const std::string& strTag);
    CRun Kill(pid_t pid, const std::string& strTag);
    // What the run of that tag has written to standard output so far.
    std::string OutputSoFar(const std::string& strTag) const;

    // The installation's job on the device root: the settings key without
    // values (so the next start is a first run), the program's folder, the
    // COM servers. A test that installs nothing still gets the servers (the
    // camera needs its motion filter) but no settings key.
    void Install();
    // The same, then a start has been before: the tests' usual device.
    void InstallLaterRun();
    // Sets a variable of the program's environment.
    void SetEnv(const std::string& strName, const std::string& strValue) { m_mapEnv[strName] = strValue; }
    // The camera shows these codes as pictures, each for nMs, in this order;
    // an empty text is a picture without a code.
    void ShowCodes(const std::vector<std::string>& vTexts, int nMs);
    // A script that stands in for the browser: it appends each address it
    // is given to a file (BrowserLog).
    void RecordBrowser();
    std::vector<std::string> BrowserLog() const;

    // Removes a registry key with all below it from the device root.
    bool DeleteRegistryKey(bool bClassesRoot, const char16_t* pszKey) const;
    // The settings value on the device root; -1 when absent (or no key).
    long long StoredSetting(const char16_t* pszName) const;
    bool StoreSetting(const char16_t* pszName, unsigned nValue) const;
    // The history file's entries, oldest first, and writing them.
    CTaggedDataList StoredHistory() const;
    bool HistoryFileExists() const;
    void StoreHistory(const CTaggedDataList& entries) const;

    // A screenshot's path among the artefacts.
    static std::string Artefact(const std::string& strName);

    fs::path m_pathDir;
    fs::path m_pathRoot;
    std::map<std::string, std::string> m_mapEnv;

private:
    // Before each start: a camera showing a blank picture unless the test
    // chose one, and the COM servers registered.
    void PrepareCamera();
    bool m_bInstalled = false;
};

// An item as the scanner would make it from this text, taken at that time.
std::unique_ptr<CTaggedData> MakeItem(const std::u16string& str, int nYear, int nMonth, int nDay, int nHour,
                                      int nMinute);
// An item of the text, stamped now plus nMinutes.
std::unique_ptr<CTaggedData> MakeItemAt(const std::u16string& str, int nMinutesFromNow);

// The dumps of a run's output, in order: each "dump" command's text.
std::vector<std::string> Dumps(const std::string& strOut);
// The items of the popup of that level in a dump ("-" for a separator, a
// trailing ">" for a sub-popup), each with its "enabled=" and "checked=".
struct CMenuLine {
    std::string m_strText;
    bool m_bEnabled;
    bool m_bChecked;
};
std::vector<CMenuLine> PopupItems(const std::string& strDump, int nLevel);
// Whether the dump shows the camera's preview window.
bool ShowsPreview(const std::string& strDump);
// The texts painted into the screen, as the dump lists them (its escapes kept).
struct CPainted {
    std::string m_strText;
    int m_nLeft, m_nTop, m_nRight, m_nBottom;
};
std::vector<CPainted> PaintedTexts(const std::string& strDump);
// The rectangle of the painted text that ends with strEnd; false when not painted.
bool PaintedRect(const std::string& strDump, const std::string& strEnd, int rc[4]);
