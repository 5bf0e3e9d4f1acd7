/*
 * Runs the registry calls against a real file under a temporary device root and checks the outcome
 * from several sides: the returned codes, the data read back, the text on disk, the reports on
 * stderr and what other processes see. The fixture finds the file's path before each test, and the
 * tests either let the calls build that file or put a prepared one in its place first. SetDword
 * and QueryDword shorten the common calls. The tests with several processes fork children through
 * Spawn and collect their verdicts through Reap.
 */
#include "platform/registry/Registry.h"

#include "platform/fs/DeviceFs.h"
#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Relative to a root handle, so it has no leading backslash; BadHandlesAndPathsAreRefused shows
// that such a path is refused.
constexpr LPCWSTR s_pszKey = u"Software\\Apps\\Moxel";

// GoogleTest builds a new fixture object for each test, so each test gets its own m_Root and looks
// up m_File anew.
class RegistryTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with an unset path.
    void SetUp() override { ASSERT_TRUE(GetRegistryFile(&m_File)); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller
    // owns the returned handle and closes it.
    HKEY CreateKey(HKEY hRoot, LPCWSTR pszPath) {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyExW(hRoot, pszPath, 0, nullptr, 0, 0, nullptr, &hKey, nullptr), ERROR_SUCCESS);
        return hKey;
    }
    // Reads the disk directly and not through the registry calls, so a test sees what was really
    // stored.
    std::string FileText() {
        return ReadWholeFile(m_File);
    }

    CTempDeviceRoot m_Root;
    std::filesystem::path m_File;
};

// Passes the number's own four bytes, lowest first on a little-endian machine: 7 is stored as 7,
// 0, 0, 0.
LONG SetDword(HKEY hKey, LPCWSTR pszName, DWORD dwValue) {
    return RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), 4);
}

// The type is fetched but not compared, so a test that cares about it must call RegQueryValueExW
// itself. The four bytes offered are the whole room in pdwValue.
LONG QueryDword(HKEY hKey, LPCWSTR pszName, DWORD* pdwValue) {
    DWORD cb = 4;
    DWORD dwType = 0;
    return RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(pdwValue), &cb);
}

// Writes values of several types, closes the key, then reads them through a new handle opened with
// the path in another case. The null name stands for the default value, and the Empty row has no
// data at all.
TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, s_pszKey);
    struct Case {
        LPCWSTR pszName;
        DWORD dwType;
        std::vector<BYTE> vData;
    } cases[] = {
        {u"FirstRun", REG_DWORD, {7, 0, 0, 0}},
        {u"Path", REG_SZ, {'\\', 0, 0x1F, 0x04, 0, 0}},
        {u"Blob", REG_BINARY, {0, 1, 2, 0xFF}},
        {u"Empty", REG_BINARY, {}},
        {nullptr, REG_SZ, {'K', 0, 0, 0}},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(hKey, c.pszName, 0, c.dwType, c.vData.data(), static_cast<DWORD>(c.vData.size())),
                  ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\APPS\\moxel", 0, 0, &hKey), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName ? std::string(c.pszName, c.pszName + std::char_traits<char16_t>::length(c.pszName))
                               : "default");
        DWORD dwType = 0;
        DWORD cb = 0;
        // With no buffer, the call succeeds and only reports the type and the size in bytes.
        ASSERT_EQ(RegQueryValueExW(hKey, c.pszName, nullptr, &dwType, nullptr, &cb), ERROR_SUCCESS);
        EXPECT_EQ(cb, c.vData.size());
        // Three spare bytes make the buffer larger than the value, so the size that comes back
        // must be the value's and not the buffer's. For FirstRun, cb goes in as 7 and comes back
        // as 4. They also give the empty value a real buffer to be read into.
        std::vector<BYTE> vData(cb + 3, 0xEE);
        cb = static_cast<DWORD>(vData.size());
        ASSERT_EQ(RegQueryValueExW(hKey, c.pszName, nullptr, &dwType, vData.data(), &cb), ERROR_SUCCESS);
        EXPECT_EQ(dwType, c.dwType);
        // Cuts off the 0xEE filler past the reported size; if that size were wrong, the comparison
        // below would fail.
        vData.resize(cb);
        EXPECT_EQ(vData, c.vData);
    }
    RegCloseKey(hKey);
    EXPECT_NE(FileText().find("\"FirstRun\"=dword:00000007"), std::string::npos) << FileText();
}

TEST_F(RegistryTest, QueryReportsSizesAndAbsence) {
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, s_pszKey);
    // "ab" with its terminator, three UTF-16 units in six bytes, which cannot fit the four-byte
    // buffer used below.
    const BYTE text[] = {'a', 0, 'b', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(hKey, u"UseIE", 0, REG_SZ, text, sizeof text), ERROR_SUCCESS);

    // A recognisable pattern, so that even a partial copy into the buffer would show.
    DWORD dwValue = 0x11111111;
    DWORD cb = 4;
    DWORD dwType = 0;
    EXPECT_EQ(RegQueryValueExW(hKey, u"UseIE", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb),
              ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the size variable changes from the room offered to the room needed, here
    // from 4 to 6.
    EXPECT_EQ(cb, 6u);
    EXPECT_EQ(dwType, REG_SZ);
    EXPECT_EQ(dwValue, 0x11111111u);  // the short buffer is left alone

    EXPECT_EQ(QueryDword(hKey, u"Sound", &dwValue), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(hKey, u"useie"), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(hKey, u"UseIE", &dwValue), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(hKey, u"UseIE"), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused. The value has been deleted by now, so this code also
    // shows that the arguments are checked before the name is looked up.
    EXPECT_EQ(RegQueryValueExW(hKey, u"UseIE", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(hKey);

    HKEY hMissing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Other", 0, 0, &hMissing), ERROR_FILE_NOT_FOUND);
}

// Covers handles that were closed or null, then paths that break the naming rules, then a missing
// place for the result.
TEST_F(RegistryTest, BadHandlesAndPathsAreRefused) {
    // Closing the handle leaves the key itself in place; the last check of this test relies on it.
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, u"A");
    ASSERT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    HKEY hResult = nullptr;
    DWORD dwValue = 0;
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);
    EXPECT_EQ(QueryDword(hKey, u"x", &dwValue), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(hKey, u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(nullptr, u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(hKey, nullptr, 0, 0, &hResult), ERROR_INVALID_HANDLE);

    // One unit more than the 255 a key name may have.
    std::u16string strLong(256, u'k');
    struct Case {
        std::u16string strPath;
        LONG nError;
    } cases[] = {
        {u"\\Software", ERROR_BAD_PATHNAME},
        {u"Software\\\\Apps", ERROR_BAD_PATHNAME},
        {strLong, ERROR_INVALID_PARAMETER},
        {u"Soft\nware", ERROR_INVALID_PARAMETER},
    };
    // Malformed paths (a leading or a doubled backslash) and invalid names (too long, or with a
    // control character) have separate codes. Opening must give the same code as creating, not
    // ERROR_FILE_NOT_FOUND, so the path has to be checked before the search.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nError);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.strPath.c_str(), 0, nullptr, 0, 0, nullptr, &hResult, nullptr),
                  c.nError);
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.strPath.c_str(), 0, 0, &hResult), c.nError);
    }
    // Key A exists, so the null result pointer is the only thing wrong with this call.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, 0, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ClassKeysAreDeletedWithEverythingBelow) {
    constexpr LPCWSTR s_pszClass = u"CLSID\\{5B5ABF32-B395-404C-834E-C638E9467741}";
    HKEY hClass = CreateKey(HKEY_CLASSES_ROOT, s_pszClass);
    // Opened relative to hClass. The handle is kept past the deletion of its key to see what it
    // then reports.
    HKEY hServer = CreateKey(hClass, u"InprocServer32");
    const BYTE model[] = {'B', 0, 'o', 0, 't', 0, 'h', 0, 0, 0};
    ASSERT_EQ(RegSetValueExW(hServer, u"ThreadingModel", 0, REG_SZ, model, sizeof model), ERROR_SUCCESS);
    CreateKey(HKEY_CLASSES_ROOT, u"CLSID\\{Other}");

    HKEY hClsid = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, 0, &hClsid), ERROR_SUCCESS);
    WCHAR szName[64];
    DWORD cch = 64;
    // Sub-keys come in the order they were created: index 0 is the class and index 1 is {Other}.
    // The length goes in as the room in szName and comes back as the number of characters without
    // the terminator, here 7.
    ASSERT_EQ(RegEnumKeyExW(hClsid, 1, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szName, cch), u"{Other}");
    // Room for three characters is too little for the seven of {Other}.
    cch = 3;
    EXPECT_EQ(RegEnumKeyExW(hClsid, 1, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 64;
    // Two sub-keys have the indexes 0 and 1, so 2 is the first past the end.
    EXPECT_EQ(RegEnumKeyExW(hClsid, 2, szName, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, s_pszClass), ERROR_ACCESS_DENIED);  // has a sub-key
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, s_pszClass), ERROR_SUCCESS);
    HKEY hGone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, s_pszClass, 0, 0, &hGone), ERROR_FILE_NOT_FOUND);
    // A handle whose key was removed along with its parent gives its own code, unlike a closed
    // handle, which gives ERROR_INVALID_HANDLE. It still has to be closed, as the end of the test
    // does.
    EXPECT_EQ(SetDword(hServer, u"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, s_pszClass), ERROR_FILE_NOT_FOUND);
    // {Other} has no sub-keys, so the plain delete that was refused for the class works here.
    EXPECT_EQ(RegDeleteKeyW(hClsid, u"{Other}"), ERROR_SUCCESS);
    EXPECT_EQ(FileText().find("5B5ABF32"), std::string::npos) << FileText();
    for (HKEY h : {hClass, hServer, hClsid}) RegCloseKey(h);
}

TEST_F(RegistryTest, ACallThatChangesNothingLeavesTheFile) {
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, s_pszKey);
    ASSERT_EQ(SetDword(hKey, u"Sound", 1), ERROR_SUCCESS);
    // The inode number identifies the file behind the name. Saving by putting a new file in place
    // of the old one would change it.
    struct stat before {};
    ASSERT_EQ(::stat(m_File.c_str(), &before), 0);
    DWORD dwDisposition = 0;
    HKEY hAgain = nullptr;
    // Creating a key that exists only opens it, which must not count as a change.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, nullptr, 0, 0, nullptr, &hAgain, &dwDisposition),
              ERROR_SUCCESS);
    EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);
    // The value is already 1, so writing it again must not save the file either.
    ASSERT_EQ(SetDword(hAgain, u"Sound", 1), ERROR_SUCCESS);
    struct stat after {};
    ASSERT_EQ(::stat(m_File.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
    RegCloseKey(hKey);
    RegCloseKey(hAgain);
}

// Every call, whether it reads or changes, must fail with ERROR_BADDB and leave the file as it is.
// Saving over it would destroy contents that a person could still mend.
TEST_F(RegistryTest, DamagedFileIsReportedAndKeptByteForByte) {
    const std::string cases[] = {
        "not a registry at all\n",
        "moxel registry 1\n[HKEY_LOCAL_MACHINE\\Software\\Apps\\Moxel]\n\"FirstRun\"=dword:0000",
        std::string("\x00\xFF\xFE garbage", 11),
    };
    // The texts are a file of another kind, a registry file cut off inside a value, and binary
    // data. The last one is built with its length, 11, because it starts with a NUL.
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(testing::PrintToString(damaged));
        ASSERT_TRUE(WriteHostFileAtomically(m_File, damaged));
        // Capturing starts anew for each text, so each damaged file must be reported again, even
        // though an earlier one was already reported in the same process.
        testing::internal::CaptureStderr();
        HKEY hKey = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, 0, &hKey), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
                  ERROR_BADDB);
        EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"FirstRun", 0), ERROR_BADDB);
        EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, nullptr), ERROR_BADDB);
        std::string strReport = testing::internal::GetCapturedStderr();
        EXPECT_NE(strReport.find("damaged"), std::string::npos) << strReport;
        EXPECT_NE(strReport.find(m_File.string()), std::string::npos) << strReport;
        // The first and the last match are at the same place only if there is just one. The search
        // above has already ruled out that both are missing.
        EXPECT_EQ(strReport.find("damaged"), strReport.rfind("damaged"));  // once, not at every call
        EXPECT_EQ(FileText(), damaged);
    }
}

// Puts things at the registry's path that cannot be read as a registry file, and expects a plain
// reason, a single report and an untouched object for each. The huge file differs in its code: it
// counts as damaged, not as unreadable.
TEST_F(RegistryTest, UnreadableFileIsReportedInWordsAndLeftAlone) {
    struct Case {
        EFileKind eKind;
        LONG nExpected;
        const char* pszWords;
    };
    const Case cases[] = {
        {EFileKind::Folder, ERROR_CANTREAD, "cannot be read (not a regular file)"},
        {EFileKind::Fifo, ERROR_CANTREAD, "cannot be read (not a regular file)"},
        {EFileKind::DeviceLink, ERROR_CANTREAD, "cannot be read (not a regular file)"},
        {EFileKind::LinkLoop, ERROR_CANTREAD, "cannot be read (its name leads into a loop of symbolic links)"},
        {EFileKind::Unreadable, ERROR_CANTREAD, "cannot be read (permission denied)"},
        {EFileKind::Huge, ERROR_BADDB, "is damaged (larger than a registry file can be)"},
    };
    // No registry call has run in this test yet, so the folder may not exist.
    std::filesystem::create_directories(m_File.parent_path());
    // The calls run in a child process, so their report goes through a file that the parent can
    // read afterwards.
    const std::filesystem::path pathErrors = m_Root.Path() / "errors.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(FileKindName(c.eKind));
        ASSERT_TRUE(MakeFileOfKind(c.eKind, m_File, "moxel registry 1\n"));
        // Looks at the name itself without following a link, so a link must still be a link
        // afterwards, and a loop of links does no harm.
        const auto before = std::filesystem::symlink_status(m_File);
        int nResults = -1;
        // In a child, so that a read that blocks fails instead of hanging; every call
        // fails alike, reading or changing, and the report comes once.
        ASSERT_TRUE(RunInChild(
            [&] {
                // Redirects stderr in the child only; the parent's stays as it was.
                std::freopen(pathErrors.c_str(), "w", stderr);
                HKEY hKey = nullptr;
                const LONG nOpen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, 0, &hKey);
                const LONG nCreate = RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr);
                const LONG nSet = SetDword(HKEY_LOCAL_MACHINE, u"FirstRun", 0);
                std::fflush(stderr);
                // Folds three results into one number: the common code when all agree, otherwise
                // -1, which no row expects.
                return nOpen == nCreate && nCreate == nSet ? static_cast<int>(nOpen) : -1;
            },
            &nResults))
            << "the registry call did not return";
        EXPECT_EQ(nResults, c.nExpected);
        const std::string strReport = ReadWholeFile(pathErrors);
        EXPECT_NE(strReport.find(m_File.string() + " " + c.pszWords), std::string::npos) << strReport;
        EXPECT_EQ(strReport.find(c.pszWords), strReport.rfind(c.pszWords)) << "reported more than once";
        const auto after = std::filesystem::symlink_status(m_File);
        EXPECT_EQ(after.type(), before.type());
        // The type alone cannot show that a regular file was rewritten, so the unreadable one is
        // also compared by its contents and the huge one by its size.
        if (c.eKind == EFileKind::Unreadable) {
            EXPECT_EQ(ReadWholeFile(m_File), "moxel registry 1\n");
        }
        if (c.eKind == EFileKind::Huge) {
            EXPECT_EQ(std::filesystem::file_size(m_File), kHugeFileBytes);
        }
        // Clears the name for the next kind. remove_all also deletes a folder, and it removes a
        // link itself, not its target.
        std::filesystem::remove_all(m_File);
    }
}

// Each round first makes calls that change nothing, which must leave every byte, and then a real
// change, which must keep the file's style of mark and line ends.
TEST_F(RegistryTest, ByteOrderMarkAndCrlfAreReadAndKept) {
    const std::string strMark = "\xEF\xBB\xBF";
    struct Case {
        const char* pszWhat;
        bool bMark;
        const char* pszEnd;
    };
    const Case cases[] = {
        {"byte-order mark", true, "\n"},
        {"CRLF", false, "\r\n"},
        {"both", true, "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string strEnd = c.pszEnd;
        // The hand-written comment and the blank line are there to betray a rewrite: they hold no
        // registry data, so parsing ignores them.
        const std::string strFile = (c.bMark ? strMark : "") + "moxel registry 1" + strEnd + "; written by hand" + strEnd +
                                    strEnd + "[HKEY_LOCAL_MACHINE\\Software\\Apps\\Moxel]" + strEnd +
                                    "\"Sound\"=dword:00000001" + strEnd;
        ASSERT_TRUE(WriteHostFileAtomically(m_File, strFile));
        HKEY hKey = nullptr;
        DWORD dwDisposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, nullptr, 0, 0, nullptr, &hKey, &dwDisposition),
                  ERROR_SUCCESS);
        // Shows that the header was understood in spite of the mark and the CR. Otherwise the key
        // would have been created.
        EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);
        DWORD dwSound = 0;
        EXPECT_EQ(QueryDword(hKey, u"Sound", &dwSound), ERROR_SUCCESS);
        EXPECT_EQ(dwSound, 1u);
        // Nothing changed: the file is as it was, comment and line ends included.
        EXPECT_EQ(SetDword(hKey, u"Sound", 1), ERROR_SUCCESS);
        EXPECT_EQ(FileText(), strFile);
        // A change keeps the mark and the line ends.
        EXPECT_EQ(SetDword(hKey, u"Sound", 0), ERROR_SUCCESS);
        const std::string strChanged = FileText();
        // rfind from position 0 only tests the start of the text. Comparing with bMark also
        // catches a mark added to a file that had none.
        EXPECT_EQ(strChanged.rfind(strMark, 0) == 0, c.bMark);
        EXPECT_NE(strChanged.find("\"Sound\"=dword:00000000" + strEnd), std::string::npos) << strChanged;
        // A file with plain LF ends must not gain a single CR.
        if (strEnd == "\n") {
            EXPECT_EQ(strChanged.find('\r'), std::string::npos);
        }
        EXPECT_EQ(QueryDword(hKey, u"Sound", &dwSound), ERROR_SUCCESS);
        EXPECT_EQ(dwSound, 0u);
        RegCloseKey(hKey);
    }
}

// A child process that runs fn and ends with its result as the exit status.
template <class Fn>
pid_t Spawn(Fn fn) {
    // The child gets a copy of the parent's memory and runs fn there. It leaves through _exit, so
    // it does not go on with the remaining tests or run the parent's exit handlers. True from fn
    // becomes status 0, which Reap turns back into true.
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn() ? 0 : 1);
    return pid;
}

// Must be called once for each child from Spawn. With WNOHANG, waitpid gives 0 while the child
// still runs, which keeps the polling going. After a kill the child is waited for again, so that
// it does not stay behind as a zombie.
bool Reap(pid_t pid) {
    int nStatus = 0;
    // A child that hangs (on a lock, say) is killed rather than waited for.
    if (!PollUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) != 0; }, 30000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &nStatus, 0);
        return false;
    }
    // A child ended by a signal, a crash for instance, has not exited normally and so counts as
    // failed.
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
}

TEST_F(RegistryTest, AnotherProcessSeesWritesAtOnce) {
    HKEY hKey = CreateKey(HKEY_LOCAL_MACHINE, s_pszKey);
    // The parent created the key before the fork, so the child can open it by path and write
    // through a handle of its own.
    ASSERT_TRUE(Reap(Spawn([] {
        HKEY hChild = nullptr;
        return RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, 0, &hChild) == ERROR_SUCCESS &&
               SetDword(hChild, u"History", 1) == ERROR_SUCCESS;
    })));
    DWORD dwValue = 0;
    EXPECT_EQ(QueryDword(hKey, u"History", &dwValue), ERROR_SUCCESS);  // through a handle opened before
    EXPECT_EQ(dwValue, 1u);
    RegCloseKey(hKey);
}

// Four processes add 25 values each to the same key at once, and all 100 must be there at the end.
// If one process saved contents it had read before another's write, that other value would be
// lost.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int s_nProcesses = 4;
    constexpr int s_nValuesEach = 25;
    // The children only open the key, so it has to exist before they start.
    CreateKey(HKEY_LOCAL_MACHINE, s_pszKey);
    std::vector<pid_t> vChildren;
    for (int p = 0; p < s_nProcesses; ++p) {
        vChildren.push_back(Spawn([p] {
            HKEY hKey = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, 0, &hKey) != ERROR_SUCCESS) return false;
            for (int i = 0; i < s_nValuesEach; ++i) {
                // The second letter stands for the process and the third for the round, so no two
                // writers share a name: p = 2 and i = 3 give "vcD" with the value 203. With 25
                // rounds the third letter ends at Y and stays within the alphabet.
                std::u16string strName = u"v" + std::u16string(1, char16_t(u'a' + p)) + char16_t(u'A' + i);
                if (SetDword(hKey, strName.c_str(), static_cast<DWORD>(p * 100 + i)) != ERROR_SUCCESS) return false;
            }
            return true;
        }));
    }
    // All children are started before the first is waited for, so their writes can overlap.
    // Reading begins only when every one has ended.
    for (pid_t pid : vChildren) EXPECT_TRUE(Reap(pid));
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszKey, 0, 0, &hKey), ERROR_SUCCESS);
    for (int p = 0; p < s_nProcesses; ++p) {
        for (int i = 0; i < s_nValuesEach; ++i) {
            std::u16string strName = u"v" + std::u16string(1, char16_t(u'a' + p)) + char16_t(u'A' + i);
            DWORD dwValue = 0;
            EXPECT_EQ(QueryDword(hKey, strName.c_str(), &dwValue), ERROR_SUCCESS) << p << " " << i;
            // The number tells which process and round wrote it, so a value stored under the wrong
            // name would show as well.
            EXPECT_EQ(dwValue, static_cast<DWORD>(p * 100 + i));
        }
    }
    RegCloseKey(hKey);
}

} // namespace
