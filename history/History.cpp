#include "history/History.h"

#include "content/ItemRecords.h"
#include "base/Assert.h"
#include "platform/fs/DeviceFs.h"
#include "platform/fs/OutsideFile.h"
#include "platform/kernel/Kernel.h"
#include "settings/Settings.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr char16_t kHistoryFolder[] = u"Program Files\\Moxel";
constexpr char16_t kHistoryFile[] = u"Program Files\\Moxel\\history.dat";

// The same code scanned again within this many minutes is not stored again.
constexpr std::uint64_t kRepeatMinutes = 4;
constexpr std::uint64_t kFileTimePerMinute = 600000000;  // 100 ns units

// Far above what 30 records take (each text holds at most what a scanned code
// can); a bigger file is not a history file of this program.
constexpr std::size_t kMaxHistoryFileBytes = 8u << 20;

// The "History" setting: off without the key, on when the value is absent or
// not 0.
bool ReadHistorySetting() {
    bool bEnabled = false;
    if (!ReadBoolSetting(s_pszHistory, true, &bEnabled)) Trace("Couldn't open registry key");
    return bEnabled;
}

void WriteHistorySetting(bool bEnabled) {
    if (!WriteBoolSetting(s_pszHistory, bEnabled)) Trace("Couldn't open registry key");
}

bool EqualTexts(const char16_t* pszA, const char16_t* pszB) {
    if (pszA == nullptr || pszB == nullptr) return pszA == pszB;
    return std::u16string_view(pszA) == std::u16string_view(pszB);
}

std::uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The newest entry and a new item are a repeat when their type labels and their
// display texts are equal and their times lie less than four minutes apart.
bool IsRepeat(const CTaggedData& entry, const CTaggedData& item) {
    if (!EqualTexts(entry.GetTypeLabel(), item.GetTypeLabel())) return false;
    if (!EqualTexts(entry.GetDisplayText(), item.GetDisplayText())) return false;
    FILETIME entryTime{};
    FILETIME itemTime{};
    // A time that is no valid date (from a damaged file) cannot show that the two
    // scans were close.
    if (!SystemTimeToFileTime(&entry.m_Time, &entryTime) || !SystemTimeToFileTime(&item.m_Time, &itemTime))
        return false;
    const std::uint64_t nEntry = FileTimeValue(entryTime);
    const std::uint64_t nItem = FileTimeValue(itemTime);
    const std::uint64_t nMinutes = (nEntry > nItem ? nEntry - nItem : nItem - nEntry) / kFileTimePerMinute;
    if (nMinutes > 0xFFFFFFFFu) return false;
    return nMinutes < kRepeatMinutes;
}

}  // namespace

CHistory::CHistory() { Load(); }

CHistory::~CHistory() { WriteHistorySetting(m_bEnabled); }

std::filesystem::path CHistory::GetFilePath() {
    std::filesystem::path path;
    DevicePathToHost(kHistoryFile, &path);
    return path;
}

void CHistory::Load() {
    m_Entries.clear();
    m_bEnabled = ReadHistorySetting();
    m_bFileKept = false;
    std::filesystem::path path;
    if (!DevicePathToHost(kHistoryFile, &path)) return;
    std::string data;
    const LONG nRead = ReadOutsideFile(path, kMaxHistoryFileBytes, &data);
    if (nRead == ERROR_FILE_NOT_FOUND) return;
    if (nRead != ERROR_SUCCESS) {
        // A file that is there but cannot be read (a folder, a FIFO, a device, no
        // permission, far too large) is not this program's to replace.
        m_bFileKept = true;
        std::fprintf(stderr,
                     "%s: the history file %s cannot be read (%s). It is left as it is; the scans of this run are "
                     "kept until it ends.\n",
                     program_invocation_short_name, path.c_str(), DescribeFileError(nRead));
        return;
    }
    CMemoryRecordReader reader(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ReadItems(&reader, m_Entries, kMaxEntries);
}

bool CHistory::Add(const CTaggedData* pItem) {
    if (pItem == nullptr || !m_bEnabled) return false;
    if (!m_Entries.empty() && IsRepeat(*m_Entries.back(), *pItem)) return false;
    m_Entries.push_back(pItem->Clone());
    while (m_Entries.size() > kMaxEntries) m_Entries.erase(m_Entries.begin());
    Save();
    return true;
}

void CHistory::CopyEntries(CTaggedDataList& Dst) const {
    ASSERT(Dst.empty());
    for (const auto& pEntry : m_Entries) Dst.push_back(pEntry->Clone());
}

void CHistory::ReplaceEntries(const CTaggedDataList& items) {
    m_Entries.clear();
    for (const auto& pItem : items) m_Entries.push_back(pItem->Clone());
    Save();
}

void CHistory::Save() {
    if (m_bFileKept) return;
    // The folder is the installation's; without it nothing is stored on the device.
    std::filesystem::path folder;
    std::error_code ec;
    if (!DevicePathToHost(kHistoryFolder, &folder) || !std::filesystem::is_directory(folder, ec)) return;
    // The records are composed in memory and the file is replaced in one step: a
    // crash or a full disk during the write keeps the previous history.
    CMemoryRecordWriter writer;
    for (const auto& pEntry : m_Entries)
        if (!pEntry->WriteRecord(&writer)) Trace("Error saving history entry '%S'", pEntry->GetDisplayText());
    const std::vector<std::uint8_t>& vBytes = writer.Bytes();
    WriteDeviceFileAtomically(kHistoryFile,
                              std::string_view(reinterpret_cast<const char*>(vBytes.data()), vBytes.size()));
}
