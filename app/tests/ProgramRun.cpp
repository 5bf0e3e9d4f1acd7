/*
 * Runs the real program headless for a test and turns what it leaves behind into values the test
 * can compare. Each test gets its own directory holding a device root, and the installer, the
 * program and the helpers that read or write settings and history all work on that root. Start()
 * writes the script, builds the environment and spawns the program; Finish() waits for it and
 * collects the output, which the free functions at the end take apart. Camera pictures, the
 * browser script and other variables must be set before Start(), because a running program's
 * environment can't be changed from here.
 */
#include "app/tests/ProgramRun.h"

#include "content/Classifier.h"
#include "content/ItemRecords.h"
#include "content/RecordStream.h"
#include "platform/image/ImageFile.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"
#include "settings/Settings.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// POSIX leaves it to the program to declare this variable; no header is bound to do so.
extern char** environ;

namespace {

constexpr int kPictureSide = 240;
// The picture of a camera that shows nothing: a phone camera's preview size.
constexpr int kBlankWidth = 176;
constexpr int kBlankHeight = 144;
constexpr std::uint8_t kBlankGrey = 128;
// The largest symbol version tried for a code; a business card needs about 8.
constexpr int kMaxVersion = 15;

// Binary mode keeps the bytes of a history file unchanged. A file that can't be opened gives an
// empty string, which callers rely on for a browser log or history that was never written.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Points this process at the test's device root while it lives, for reading
// and writing the program's files the way the program does.
class CRootScope {
public:
    explicit CRootScope(const fs::path& root) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // m_bHad tells a variable set to nothing from one not set, so that the destructor can
        // restore either state.
        if (const char* psz = std::getenv("MOXEL_DEVICE_ROOT")) m_strPrevious = psz, m_bHad = true;
        ::setenv("MOXEL_DEVICE_ROOT", root.c_str(), 1);
    }
    ~CRootScope() {
        if (m_bHad)
            ::setenv("MOXEL_DEVICE_ROOT", m_strPrevious.c_str(), 1);
        else
            ::unsetenv("MOXEL_DEVICE_ROOT");
    }

private:
    std::string m_strPrevious;
    bool m_bHad = false;
};

// A light picture, with the code's symbol in its middle unless the text is empty.
std::vector<std::uint8_t> CodePicture(const std::string& strText) {
    std::vector<std::uint8_t> vPicture(static_cast<std::size_t>(kPictureSide) * kPictureSide, 230);
    if (strText.empty()) return vPicture;
    CTestSymbol symbol;
    bool bEncoded = false;
    // Versions are tried from the smallest up and the first that holds the text wins, which gives
    // the fewest and so the largest modules. A text too long for the last version fails the test.
    for (int nVersion = 1; nVersion <= kMaxVersion && !bEncoded; ++nVersion)
        bEncoded = EncodeTestSymbol({{ETestMode::Byte, strText}}, nVersion, 1, -1, symbol);
    EXPECT_TRUE(bEncoded) << strText;
    // The 8 added to the dimension is a quiet zone of four modules on each side. Version 1 has 21
    // modules: 224 / 29 is about 7.7, capped to 4. Version 8 has 49: 224 / 57 is about 3.9, the
    // first size below the cap. Version 15 has 77: 224 / 85 is about 2.6.
    CSymbolPlacement placement;
    // Four pixels a module where the symbol and its quiet zone fit, fewer for large ones.
    placement.m_fModule = std::min(4.0f, (kPictureSide - 16.0f) / static_cast<float>(symbol.m_nDimension + 8));
    placement.m_fCentreX = placement.m_fCentreY = kPictureSide / 2.0f;
    return RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, kPictureSide, kPictureSide);
}

// Splits at white space and knows no quoting, so one program argument can't contain a space.
std::vector<std::string> Words(const std::string& str) {
    std::istringstream in(str);
    std::vector<std::string> v;
    for (std::string strWord; in >> strWord;) v.push_back(strWord);
    return v;
}

}  // namespace

void CProgramTest::SetUp() {
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    // Names of parameterised tests contain '/', which would split the directory name into levels;
    // it becomes '_' below.
    std::string strName = std::string(pInfo->test_suite_name()) + "." + pInfo->name();
    for (char& c : strName)
        if (c == '/') c = '_';
    // The process id keeps test processes running side by side apart, and the test's name does so
    // within one process. Ids are reused, so leftovers under the same name are removed first.
    m_pathDir = fs::temp_directory_path() / ("moxel-program-" + std::to_string(getpid()) + "-" + strName);
    fs::remove_all(m_pathDir);
    m_pathRoot = m_pathDir / "root";
    fs::create_directories(m_pathRoot);
    // The artefacts lie outside m_pathDir, so TearDown() leaves them in place for looking at after
    // the test.
    fs::create_directories(MOXEL_ARTEFACTS);
}

void CProgramTest::TearDown() { fs::remove_all(m_pathDir); }

std::string CProgramTest::Artefact(const std::string& strName) {
    return std::string(MOXEL_ARTEFACTS) + "/" + strName + ".png";
}

// The program asks its product server at every start. Unless a test gives it a
// server of its own on loopback, its requests go to a proxy on a loopback port
// where nothing listens, so they fail at once instead of looking the built-in
// host name up on whatever network the machine has.
void CProgramTest::KeepOffTheNetwork(std::map<std::string, std::string>& mapEnv) {
    // Both spellings are erased, since an inherited one could otherwise win over the values set
    // below.
    for (const char* pszName : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                                "no_proxy", "NO_PROXY"})
        mapEnv.erase(pszName);
    mapEnv["http_proxy"] = kClosedLoopbackProxy;
    mapEnv["https_proxy"] = kClosedLoopbackProxy;
    // Loopback addresses bypass the dead proxy, so a server the test runs itself is still reached.
    mapEnv["no_proxy"] = "127.0.0.1,localhost,::1";
}

void CProgramTest::PrepareCamera() {
    // A plain grey picture unless the test shows its own: nothing to read, so
    // that no result dialog comes over what the test looks at.
    if (m_mapEnv.count("MOXEL_CAMERA") == 0) {
        fs::path pathBlank = m_pathDir / "blank";
        fs::create_directories(pathBlank);
        std::vector<std::uint8_t> vGrey(static_cast<std::size_t>(kBlankWidth) * kBlankHeight, kBlankGrey);
        std::string strError;
        ASSERT_TRUE(SavePng((pathBlank / "0.png").string(), vGrey.data(), kBlankWidth, kBlankHeight, 1, strError))
            << strError;
        SetEnv("MOXEL_CAMERA", "frames:" + pathBlank.string());
    }
    // Install() below sets the flag, so a second Start() in the same test returns here and neither
    // installs nor deletes the key again. A test that called Install() itself keeps its settings.
    if (m_bInstalled) return;
    // The camera's motion filter is a COM server that the installation
    // registers; a device without the rest of the installation (no settings
    // key) still has it, as a phone whose program was set up and then had its
    // settings removed.
    Install();
    ASSERT_TRUE(DeleteRegistryKey(false, s_pszSettingsKey));
}

// Returns 0 when the program can't be started, which Finish() and Kill() accept. The tag names the
// .script, .out and .err files, so a later run with the same tag overwrites the earlier one's.
pid_t CProgramTest::Start(const std::string& strScript, const std::string& strArgs, const std::string& strTag) {
    PrepareCamera();
    std::vector<std::string> vArgs = {MOXEL_PROGRAM, "--headless"};
    if (!strScript.empty()) {
        fs::path pathScript = m_pathDir / (strTag + ".script");
        // The unnamed stream is closed at the end of this statement, so the script is complete on
        // disk before the program starts.
        std::ofstream(pathScript) << strScript;
        vArgs.push_back("--script");
        vArgs.push_back(pathScript.string());
    }
    for (const std::string& str : Words(strArgs)) vArgs.push_back(str);
    // Later assignments win: first the inherited environment, then the device root and the proxy
    // settings, and last the test's own variables, which may override all of these.
    std::map<std::string, std::string> mapEnv;
    for (char** pp = environ; *pp; ++pp) {
        std::string str = *pp;
        // Only the first '=' separates name and value, so "A=b=c" gives "A" and "b=c".
        std::size_t nEquals = str.find('=');
        if (nEquals != std::string::npos) mapEnv[str.substr(0, nEquals)] = str.substr(nEquals + 1);
    }
    mapEnv["MOXEL_DEVICE_ROOT"] = m_pathRoot.string();
    KeepOffTheNetwork(mapEnv);
    for (const auto& [strName, strValue] : m_mapEnv) mapEnv[strName] = strValue;
    std::vector<std::string> vEnv;
    for (const auto& [strName, strValue] : mapEnv) vEnv.push_back(strName + "=" + strValue);

    // These vectors hold pointers into the strings of vArgs and vEnv, which must not change or go
    // away before the spawn. Both lists need the closing null pointer.
    std::vector<char*> vArgv, vEnvp;
    for (std::string& str : vArgs) vArgv.push_back(str.data());
    for (std::string& str : vEnv) vEnvp.push_back(str.data());
    vArgv.push_back(nullptr);
    vEnvp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files and not pipes: the program can't block on a full pipe, and
    // OutputSoFar() can read while it still runs.
    std::string strOut = (m_pathDir / (strTag + ".out")).string();
    std::string strErr = (m_pathDir / (strTag + ".err")).string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The error comes back as the return value; errno isn't used for it.
    int nSpawn = posix_spawn(&pid, MOXEL_PROGRAM, &actions, nullptr, vArgv.data(), vEnvp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(nSpawn, 0) << "cannot start " MOXEL_PROGRAM;
    return nSpawn == 0 ? pid : 0;
}

CRun CProgramTest::Finish(pid_t pid, const std::string& strTag) {
    CRun run;
    if (pid <= 0) return run;
    int nStatus = 0;
    pid_t nDone = 0;
    // With WNOHANG waitpid gives 0 while the program runs, its id once it has ended and -1 on an
    // error; either of the last two ends the wait.
    PollUntil([&] { return (nDone = waitpid(pid, &nStatus, WNOHANG)) != 0; }, kRunTimeoutSeconds * 1000);
    if (nDone == 0) {
        ADD_FAILURE() << "the program did not end within " << kRunTimeoutSeconds << " s";
        kill(pid, SIGKILL);
        // Waiting again after the kill keeps a zombie from staying behind. nDone remains 0, so the
        // result below is -1 whatever the status says.
        waitpid(pid, &nStatus, 0);
    }
    // Only a normal end gives the program's own exit code; an end by a signal gives -1.
    run.m_nExit = nDone == pid && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    run.m_strOut = OutputSoFar(strTag);
    run.m_strErr = ReadFile(m_pathDir / (strTag + ".err"));
    return run;
}

CRun CProgramTest::Kill(pid_t pid, const std::string& strTag) {
    // The check matters because Start() returns 0 on failure, and kill(0, ...) would signal the
    // test's own process group. Finish() then reaps the program and collects its output.
    if (pid > 0) kill(pid, SIGKILL);
    return Finish(pid, strTag);
}

std::string CProgramTest::OutputSoFar(const std::string& strTag) const {
    return ReadFile(m_pathDir / (strTag + ".out"));
}

CRun CProgramTest::Run(const std::string& strScript, const std::string& strArgs, const std::string& strTag) {
    return Finish(Start(strScript, strArgs, strTag), strTag);
}

void CProgramTest::Install() {
    m_bInstalled = true;
    // The paths are in single quotes because the shell reads this line. "2>&1" follows the
    // redirection to the file, so error messages land there too and can be shown on failure.
    std::string strCommand = "MOXEL_DEVICE_ROOT='" + m_pathRoot.string() + "' '" MOXEL_INSTALL "' >'" +
                             (m_pathDir / "install.out").string() + "' 2>&1";
    ASSERT_EQ(std::system(strCommand.c_str()), 0) << ReadFile(m_pathDir / "install.out");
}

void CProgramTest::InstallLaterRun() {
    Install();
    // Must follow Install(), as the setting belongs to an installed program; with it at 0 the
    // first run's tutorial doesn't come up.
    EXPECT_TRUE(StoreSetting(s_pszFirstRun, 0));
}

void CProgramTest::ShowCodes(const std::vector<std::string>& vTexts, int nMs) {
    fs::path pathFrames = m_pathDir / "frames";
    fs::create_directories(pathFrames);
    for (std::size_t i = 0; i < vTexts.size(); ++i) {
        std::vector<std::uint8_t> vPicture = CodePicture(vTexts[i]);
        // Names that sort in the pictures' order.
        std::string strNumber = std::to_string(i);
        // Pads to four digits: 7 becomes "0007.png" and 12 "0012.png". The min keeps the unsigned
        // subtraction from wrapping for numbers longer than four digits.
        std::string szName = std::string(4 - std::min<std::size_t>(4, strNumber.size()), '0') + strNumber + ".png";
        std::string strError;
        ASSERT_TRUE(SavePng((pathFrames / szName).string(), vPicture.data(), kPictureSide, kPictureSide, 1, strError))
            << strError;
    }
    SetEnv("MOXEL_CAMERA", "frames:" + pathFrames.string());
    SetEnv("MOXEL_FRAME_TIME", std::to_string(nMs));
}

void CProgramTest::RecordBrowser() {
    fs::path pathScript = m_pathDir / "browser.sh";
    std::ofstream(pathScript) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << (m_pathDir / "browser.log").string()
                              << "'\n";
    fs::permissions(pathScript, fs::perms::owner_all);
    SetEnv("MOXEL_BROWSER", pathScript.string());
}

std::vector<std::string> CProgramTest::BrowserLog() const {
    std::vector<std::string> v;
    std::istringstream in(ReadFile(m_pathDir / "browser.log"));
    for (std::string strLine; std::getline(in, strLine);) v.push_back(strLine);
    return v;
}

// Gives -1 when there is no value to read. The wider type keeps the whole DWORD range apart from
// that: 0xFFFFFFFF comes back as 4294967295.
long long CProgramTest::StoredSetting(const char16_t* pszName) const {
    CRootScope scope(m_pathRoot);
    DWORD dwValue = 0;
    return ReadSetting(pszName, &dwValue) == ESettingRead::Value ? static_cast<long long>(dwValue) : -1;
}

// Removes the key with everything below it. A key that doesn't exist gives false, as
// RegDeleteTreeW then reports an error.
bool CProgramTest::DeleteRegistryKey(bool bClassesRoot, const char16_t* pszKey) const {
    CRootScope scope(m_pathRoot);
    return RegDeleteTreeW(bClassesRoot ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE, pszKey) == ERROR_SUCCESS;
}

bool CProgramTest::StoreSetting(const char16_t* pszName, unsigned nValue) const {
    CRootScope scope(m_pathRoot);
    return WriteSetting(pszName, nValue);
}

CTaggedDataList CProgramTest::StoredHistory() const {
    std::string strBytes = ReadFile(m_pathRoot / "Program Files" / "Moxel" / "history.dat");
    CMemoryRecordReader reader(reinterpret_cast<const std::uint8_t*>(strBytes.data()), strBytes.size());
    CTaggedDataList entries;
    ReadItems(&reader, entries, 1000);
    // Bytes left over mean that reading stopped before the end of the file. A missing file leaves
    // none and passes as an empty history.
    EXPECT_EQ(reader.Remaining(), 0u) << "the history file ends in a broken record";
    return entries;
}

bool CProgramTest::HistoryFileExists() const { return fs::exists(m_pathRoot / "Program Files" / "Moxel" / "history.dat"); }

void CProgramTest::StoreHistory(const CTaggedDataList& entries) const {
    CMemoryRecordWriter writer;
    // All records are written to memory before the file is opened, so one that fails leaves the
    // method here and the file as it was. The order is kept as given, and the program expects
    // oldest first.
    for (const auto& pEntry : entries) ASSERT_TRUE(pEntry->WriteRecord(&writer));
    fs::path path = m_pathRoot / "Program Files" / "Moxel" / "history.dat";
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(writer.Bytes().data()), static_cast<std::streamsize>(writer.Bytes().size()));
}

std::unique_ptr<CTaggedData> MakeItem(const std::u16string& str, int nYear, int nMonth, int nDay, int nHour,
                                      int nMinute) {
    std::unique_ptr<CTaggedData> pItem = ClassifyText(str.c_str());
    // Clears the whole time first, so seconds, milliseconds and the day of the week are zero and
    // only the given parts count.
    pItem->m_Time = SYSTEMTIME{};
    pItem->m_Time.wYear = static_cast<WORD>(nYear);
    pItem->m_Time.wMonth = static_cast<WORD>(nMonth);
    pItem->m_Time.wDay = static_cast<WORD>(nDay);
    pItem->m_Time.wHour = static_cast<WORD>(nHour);
    pItem->m_Time.wMinute = static_cast<WORD>(nMinute);
    return pItem;
}

std::unique_ptr<CTaggedData> MakeItemAt(const std::u16string& str, int nMinutesFromNow) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME ft{};
    // A FILETIME is a plain count, so adding minutes carries over into hours, days and months
    // without any calendar work here.
    SystemTimeToFileTime(&now, &ft);
    constexpr long long kPerMinute = 600000000;  // 100 ns units
    unsigned long long n = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // A negative offset works through unsigned wrap-around: -90 minutes is -54000000000 units, and
    // adding that modulo 2^64 is the same as subtracting 90 minutes.
    n += static_cast<unsigned long long>(static_cast<long long>(nMinutesFromNow) * kPerMinute);
    ft.dwHighDateTime = static_cast<DWORD>(n >> 32);
    ft.dwLowDateTime = static_cast<DWORD>(n);
    std::unique_ptr<CTaggedData> pItem = ClassifyText(str.c_str());
    FileTimeToSystemTime(&ft, &pItem->m_Time);
    return pItem;
}

std::vector<std::string> Dumps(const std::string& strOut) {
    std::vector<std::string> v;
    std::istringstream in(strOut);
    bool bIn = false;
    for (std::string strLine; std::getline(in, strLine);) {
        // A dump starts at this line, which is kept as its first, and runs until a "[screen]"
        // line, which is not. Output outside the two is dropped.
        if (strLine.rfind("window class=\"PLOVENT\"", 0) == 0) {
            v.emplace_back();
            bIn = true;
        } else if (strLine.rfind("[screen]", 0) == 0) {
            bIn = false;
        }
        if (bIn) v.back() += strLine + "\n";
    }
    return v;
}

std::vector<CMenuLine> PopupItems(const std::string& strDump, int nLevel) {
    std::vector<CMenuLine> v;
    std::istringstream in(strDump);
    bool bIn = false;
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.rfind("popup level=", 0) == 0) {
            // The whole line is compared, so asking for level 1 doesn't match level 10.
            bIn = strLine == "popup level=" + std::to_string(nLevel);
            continue;
        }
        // A popup's items are indented by two spaces; the first line without them ends it.
        if (bIn && strLine.rfind("  ", 0) != 0) bIn = false;
        if (!bIn) continue;
        std::size_t nText = strLine.find("text=\"");
        // The kind is the word after the indent, and the text is what lies between the quotes
        // after text=, whose six characters the next line skips. A popup "Помощь" becomes
        // "Помощь>", so a submenu can be told from a command of the same name.
        std::string strKind = strLine.substr(2, strLine.find(' ', 2) - 2);
        std::string strText = strLine.substr(nText + 6, strLine.find('"', nText + 6) - nText - 6);
        CMenuLine line{strKind == "separator" ? "-" : strKind == "popup" ? strText + ">" : strText,
                       strLine.find("enabled=1") != std::string::npos, strLine.find("checked=1") != std::string::npos};
        v.push_back(line);
    }
    return v;
}

bool ShowsPreview(const std::string& strDump) {
    // The match includes visible=1, so a preview window that exists but is hidden doesn't count.
    return strDump.find("class=\"VideoRenderer\" id=0 text=\"\" visible=1") != std::string::npos;
}

std::vector<CPainted> PaintedTexts(const std::string& strDump) {
    std::vector<CPainted> v;
    std::istringstream in(strDump);
    const std::string strStart = "painted text=\"";
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.rfind(strStart, 0) != 0) continue;
        // Searched from the end, so quotes inside the painted text don't cut it short.
        std::size_t nEnd = strLine.rfind("\" rect=");
        // In a line starting 'painted text=" rect=' the opening quote itself matches, at index 13
        // and before the 14 characters of strStart; the length taken below would then wrap.
        if (nEnd == std::string::npos || nEnd < strStart.size()) continue;
        CPainted painted{strLine.substr(strStart.size(), nEnd - strStart.size()), 0, 0, 0, 0};
        // The 7 skips '" rect='. A line without four readable numbers is left out.
        if (std::sscanf(strLine.c_str() + nEnd + 7, "%d,%d,%d,%d", &painted.m_nLeft, &painted.m_nTop,
                        &painted.m_nRight, &painted.m_nBottom) == 4)
            v.push_back(painted);
    }
    return v;
}

bool PaintedRect(const std::string& strDump, const std::string& strEnd, int rc[4]) {
    for (const CPainted& painted : PaintedTexts(strDump)) {
        const std::string& str = painted.m_strText;
        // The size check comes first because the start position for compare would otherwise wrap.
        // The first text with this ending wins, an empty ending matches any text, and rc is
        // written only when the result is true.
        if (str.size() < strEnd.size() || str.compare(str.size() - strEnd.size(), strEnd.size(), strEnd) != 0) continue;
        rc[0] = painted.m_nLeft;
        rc[1] = painted.m_nTop;
        rc[2] = painted.m_nRight;
        rc[3] = painted.m_nBottom;
        return true;
    }
    return false;
}
