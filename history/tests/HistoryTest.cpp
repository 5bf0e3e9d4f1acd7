/*
 * Runs CHistory against a temporary device folder and checks what it keeps in memory, in
 * history.dat and in the registry. The fixture makes the folder and an empty settings key before
 * each test, since storing depends on both. Most tests add items built by Text, then read the file
 * back through a second CHistory, so that loading and saving are checked together. Where exact
 * content matters, they compare the raw bytes of the file. The later tests damage, block or cut
 * off the file and check that earlier content survives.
 */
#include "history/History.h"

#include "content/ItemRecords.h"
#include "platform/registry/Registry.h"
#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace {

// The third field is the day of the week and the fourth the day of the month, so the clock reads
// 14:05:06.007. An afternoon time lets Later move several minutes either way without leaving the
// day.
const SYSTEMTIME kBaseTime = {2009, 12, 4, 17, 14, 5, 6, 7};

constexpr char16_t kSettingsKey[] = u"Software\\Apps\\Moxel";

// The settings key as the installation makes it, without values.
void CreateSettingsKey() {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.MakeFolder("Program Files/Moxel");
        CreateSettingsKey();
    }

    // Where the test itself reaches the file that CHistory writes below the device root.
    std::filesystem::path FilePath() const { return m_root.Path() / "Program Files" / "Moxel" / "history.dat"; }

    // Reads the file back the way the next start would.
    std::vector<std::u16string> FileTexts() const {
        // The constructor loads the file, so the result shows what was saved and not what the
        // history under test holds in memory. The texts are copied into strings because the
        // entries go away with this object.
        CHistory reloaded;
        std::vector<std::u16string> vTexts;
        for (const auto& pEntry : reloaded.m_Entries) vTexts.emplace_back(pEntry->GetDisplayText());
        return vTexts;
    }

    // Built before SetUp and destroyed after the locals of the test body, so a history in a test
    // is gone before its folder is.
    CTempDeviceRoot m_root;
};

// Items share one time unless a test gives another, so two neighbours with the same text count as
// a repeat. Tests that want every item stored use different texts.
std::unique_ptr<CTaggedData> Text(const std::u16string& strText, SYSTEMTIME time = kBaseTime) {
    auto pItem = std::make_unique<CTaggedText>();
    pItem->m_strText = strText;
    pItem->m_Time = time;
    return pItem;
}

// kBaseTime moved on by the given milliseconds (within the same day).
SYSTEMTIME Later(long nMillis) {
    SYSTEMTIME time = kBaseTime;
    // Works in milliseconds since midnight and leaves the date fields alone. The base time is
    // 50706007; 240000 more gives 50946007, which splits into 7 ms, 6 s, minute 9 and hour 14, so
    // 14:09:06.007. A negative step works as long as the total stays at or above 0.
    long nTotal = ((time.wHour * 60L + time.wMinute) * 60 + time.wSecond) * 1000 + time.wMilliseconds + nMillis;
    time.wMilliseconds = static_cast<WORD>(nTotal % 1000);
    nTotal /= 1000;
    time.wSecond = static_cast<WORD>(nTotal % 60);
    nTotal /= 60;
    time.wMinute = static_cast<WORD>(nTotal % 60);
    time.wHour = static_cast<WORD>(nTotal / 60);
    return time;
}

// Each entry ends in another letter, so none is refused as a repeat although all carry the same
// time. Code A is the one that must go, from the list and from the file alike.
TEST_F(HistoryTest, ThirtyFirstEntryDropsTheOldest) {
    CHistory history;
    for (int i = 1; i <= 31; ++i) EXPECT_TRUE(history.Add(Text(u"code " + std::u16string(1, u'A' + i - 1)).get()));
    ASSERT_EQ(history.m_Entries.size(), 30u);
    EXPECT_EQ(std::u16string(history.m_Entries.front()->GetDisplayText()), u"code B");
    const std::vector<std::u16string> vFile = FileTexts();
    ASSERT_EQ(vFile.size(), 30u);
    EXPECT_EQ(vFile.front(), u"code B");
    EXPECT_EQ(vFile.back(), u"code _");  // the 31st letter from A
}

TEST_F(HistoryTest, RepeatWithinFourMinutesIsStoredOnce) {
    struct Case {
        const char* pszName;
        long nMillisLater;
        bool bStored;
    };
    // The limit itself already counts as a new entry: 239999 ms is a repeat, 240000 ms is not. The
    // last case has the second item earlier than the first, so the distance must be taken without
    // its sign.
    const Case aCases[] = {
        {"at once", 0, false},
        {"just before four minutes", 4 * 60000 - 1, false},
        {"four minutes", 4 * 60000, true},
        {"ten minutes", 10 * 60000, true},
        {"earlier clock, within four minutes", -3 * 60000, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        CHistory history;
        // The file still holds "same" from the previous case. Without emptying it, the first Add
        // here would be a repeat and fail.
        history.ReplaceEntries({});
        ASSERT_TRUE(history.Add(Text(u"same").get()));
        EXPECT_EQ(history.Add(Text(u"same", Later(c.nMillisLater)).get()), c.bStored);
        EXPECT_EQ(FileTexts().size(), c.bStored ? 2u : 1u);
    }
}

// Text and link carry the same address and the same time, so only their type labels keep them
// apart.
TEST_F(HistoryTest, ItemsOfDifferentTypesAreNoRepeat) {
    CHistory history;
    ASSERT_TRUE(history.Add(Text(u"http://example.com/").get()));
    CTaggedLink link;
    link.m_strURL = u"http://example.com/";
    link.m_Time = kBaseTime;
    EXPECT_TRUE(history.Add(&link));
    // Only the newest entry counts: the text again, right after the link, is new.
    EXPECT_TRUE(history.Add(Text(u"http://example.com/").get()));
    EXPECT_EQ(FileTexts().size(), 3u);
}

TEST_F(HistoryTest, SwitchedOffStoresNothingButStillLoads) {
    {
        CHistory history;
        history.Add(Text(u"kept").get());
    }
    // The constructor has loaded the file by the time the switch goes off. From then on Add
    // returns false and leaves both the list and the file as they were.
    CHistory history;
    history.m_bEnabled = false;
    EXPECT_FALSE(history.Add(Text(u"new").get()));
    ASSERT_EQ(history.m_Entries.size(), 1u);
    EXPECT_EQ(FileTexts(), std::vector<std::u16string>{u"kept"});
}

// Uses no fixture, because SetUp would create the settings key and the first case needs it
// missing.
TEST(HistorySetting, IsReadAtStartAndWrittenAtExit) {
    struct Case {
        const char* pszName;
        bool bKey;
        const DWORD* pdwStored;  // null: no value
        bool bEnabled;
        bool bToggle;  // the menu toggles it during the run
        const DWORD* pdwAtExit;  // null: no value
    };
    static const DWORD s_dwZero = 0, s_dwOne = 1, s_dwSeven = 7;
    // A missing key means off, and the exit must not create it. A key without the value means on.
    // Any stored number but 0 also means on, and the exit writes it back as 1, as the 7 shows.
    const Case aCases[] = {
        {"no key", false, nullptr, false, false, nullptr},
        {"key without value", true, nullptr, true, false, &s_dwOne},
        {"stored 0", true, &s_dwZero, false, false, &s_dwZero},
        {"stored 7", true, &s_dwSeven, true, false, &s_dwOne},
        {"toggled off", true, &s_dwOne, true, true, &s_dwZero},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // A new folder for each case holds no earlier "x" that would make the Add below a repeat.
        CTempDeviceRoot root;
        root.MakeFolder("Program Files/Moxel");
        HKEY hKey = nullptr;
        if (c.bKey) {
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
                      ERROR_SUCCESS);
            if (c.pdwStored)
                RegSetValueExW(hKey, u"History", 0, REG_DWORD, reinterpret_cast<const BYTE*>(c.pdwStored), 4);
            RegCloseKey(hKey);
        }
        {
            // The setting is written when this object is destroyed, so the block has to end before
            // the registry is read.
            CHistory history;
            EXPECT_EQ(history.m_bEnabled, c.bEnabled);
            CTaggedText text;
            text.m_strText = u"x";
            // Add must follow the setting just loaded, which shows that the flag has an effect and
            // is not merely stored.
            EXPECT_EQ(history.Add(&text), c.bEnabled);
            if (c.bToggle) history.m_bEnabled = !history.m_bEnabled;
        }
        DWORD dwValue = 0;
        DWORD cbValue = sizeof dwValue;
        const bool bOpened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, 0, &hKey) == ERROR_SUCCESS;
        EXPECT_EQ(bOpened, c.bKey);
        // Without a key there is no value to look at; the check above has already confirmed that
        // this was expected.
        if (!bOpened) continue;
        const LONG nResult =
            RegQueryValueExW(hKey, u"History", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &cbValue);
        RegCloseKey(hKey);
        ASSERT_EQ(nResult == ERROR_SUCCESS, c.pdwAtExit != nullptr);
        if (c.pdwAtExit) {
            EXPECT_EQ(dwValue, *c.pdwAtExit);
        }
    }
}

TEST_F(HistoryTest, DamagedTailIsDroppedByTheNextSave) {
    {
        CHistory history;
        history.Add(Text(u"one").get());
        history.Add(Text(u"two").get());
    }
    // Taken after the history is closed, as the bytes that the repaired file must match exactly.
    const std::string strGood = ReadWholeFile(FilePath());
    {
        std::FILE* pFile = std::fopen(FilePath().c_str(), "ab");
        ASSERT_NE(pFile, nullptr);
        // The hex escape ends before the g, so this appends one byte of value 1 and seven letters.
        // Reading stops there and keeps the two records in front.
        std::fputs("\x01garbage", pFile);
        std::fclose(pFile);
    }
    CHistory history;
    ASSERT_EQ(history.m_Entries.size(), 2u);
    // Save writes the file anew from the entries in memory, which is what removes the tail.
    history.Save();
    EXPECT_EQ(ReadWholeFile(FilePath()), strGood);
}

// Add still reports success when there is nowhere to save, and the missing folder is not created.
TEST_F(HistoryTest, NoFolderKeepsEntriesInMemoryOnly) {
    std::filesystem::remove_all(m_root.Path() / "Program Files");
    CHistory history;
    EXPECT_TRUE(history.Add(Text(u"one").get()));
    EXPECT_EQ(history.m_Entries.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(HistoryTest, UnreadableFileIsReportedAndNeverReplaced) {
    const EFileKind kinds[] = {EFileKind::Folder,     EFileKind::Fifo, EFileKind::DeviceLink,
                               EFileKind::Unreadable, EFileKind::Huge};
    const std::filesystem::path pathErrors = m_root.Path() / "errors.txt";
    for (EFileKind eKind : kinds) {
        SCOPED_TRACE(FileKindName(eKind));
        ASSERT_TRUE(MakeFileOfKind(eKind, FilePath(), "the user's history"));
        // Looks at the link itself and not at its target, so replacing a link by a regular file
        // would show up as a changed type.
        const auto before = std::filesystem::symlink_status(FilePath());
        int nEntries = -1;
        // In a child, so that a load that blocks fails instead of hanging. The scan of
        // the run is kept in memory; the file is not written.
        ASSERT_TRUE(RunInChild([&] {
            // Redirects the error output of the child alone. Mode "w" empties the file first, so
            // each kind is checked against its own report.
            std::freopen(pathErrors.c_str(), "w", stderr);
            CHistory history;
            const bool bLoadedNothing = history.m_Entries.empty();
            const bool bAdded = history.Add(Text(u"scanned now").get());
            std::fflush(stderr);
            // A failed load or Add comes back as -1, which cannot be mistaken for the one entry
            // expected.
            return bLoadedNothing && bAdded ? static_cast<int>(history.m_Entries.size()) : -1;
        }, &nEntries)) << "the history did not load";
        EXPECT_EQ(nEntries, 1);
        const std::string strReport = ReadWholeFile(pathErrors);
        EXPECT_NE(strReport.find(FilePath().string() + " cannot be read ("), std::string::npos) << strReport;
        EXPECT_EQ(std::filesystem::symlink_status(FilePath()).type(), before.type());
        if (eKind == EFileKind::Unreadable) {
            EXPECT_EQ(ReadWholeFile(FilePath()), "the user's history");
        }
        if (eKind == EFileKind::Huge) {
            EXPECT_EQ(std::filesystem::file_size(FilePath()), kHugeFileBytes);
        }
        // Clears the path so that the next kind can be made in the same place.
        std::filesystem::remove_all(FilePath());
    }
}

TEST_F(HistoryTest, WriteFailingHalfwayLeavesThePreviousFile) {
    CHistory history;
    for (int i = 0; i < 5; ++i) history.Add(Text(u"entry number " + std::u16string(1, u'0' + i)).get());
    const std::string strBefore = ReadWholeFile(FilePath());
    // Makes sure that the 100-byte limit below really cuts the new file short.
    ASSERT_GT(strBefore.size(), 200u);

    // The kernel refuses writes beyond 100 bytes: the new file breaks off in the
    // middle of its second record.
    struct sigaction ignore {};
    struct sigaction previous {};
    // By default SIGXFSZ ends the process. Ignored, it turns the oversized write into an ordinary
    // error that Save has to handle.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it
    // again afterwards.
    limit.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    history.Add(Text(u"the entry that does not fit").get());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(ReadWholeFile(FilePath()), strBefore);
    // No temporary file is left behind.
    int nFiles = 0;
    // The folder held only history.dat before, so a count above 1 means a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(FilePath().parent_path())) {
        (void)entry;
        ++nFiles;
    }
    EXPECT_EQ(nFiles, 1);
    // The entry stays in memory and reaches the file with the next save.
    history.Save();
    EXPECT_EQ(FileTexts().back(), u"the entry that does not fit");
}

TEST_F(HistoryTest, CopyAndReplaceKeepTheOrder) {
    CHistory history;
    for (const char16_t* psz : {u"a", u"b", u"c"}) history.Add(Text(psz).get());
    CTaggedDataList copies;
    history.CopyEntries(copies);
    ASSERT_EQ(copies.size(), 3u);
    // The copies are a list of their own: removing "b" here changes nothing in the history until
    // ReplaceEntries takes the list over and saves it.
    copies.erase(copies.begin() + 1);
    history.ReplaceEntries(copies);
    EXPECT_EQ(FileTexts(), (std::vector<std::u16string>{u"a", u"c"}));
    history.ReplaceEntries({});
    // An empty history is a file of zero bytes, and the file itself stays.
    EXPECT_EQ(ReadWholeFile(FilePath()), "");
}

}  // namespace
