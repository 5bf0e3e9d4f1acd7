#include "history/History.h"

#include "history/HistoryFormat.h"
#include "net/Assert.h"
#include "platform/services/DeviceFiles.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr char16_t kHistoryFile[] = u"\\Program Files\\Moxel\\history.dat";

// Reads records from an open file, knowing how much of it is left.
class CFileRecordReader final : public IRecordReader {
public:
    CFileRecordReader(std::FILE* pFile, std::uint64_t nSize) : m_pFile(pFile), m_nRemaining(nSize) {}
    bool Read(void* pData, std::size_t nBytes) override {
        if (nBytes > m_nRemaining) return false;
        if (nBytes > 0 && std::fread(pData, 1, nBytes, m_pFile) != nBytes) {
            m_nRemaining = 0;
            return false;
        }
        m_nRemaining -= nBytes;
        return true;
    }
    std::uint64_t Remaining() const override { return m_nRemaining; }

private:
    std::FILE* m_pFile;
    std::uint64_t m_nRemaining;
};

// FIXME: read from the registry once the settings store is part of the tree;
// until then the key counts as present without a value: history is on.
bool ReadHistorySetting() { return true; }

}  // namespace

CHistory::CHistory() { Load(); }

CHistory::~CHistory() {
    // FIXME: write "History" from m_bEnabled once the settings store is part of the tree.
}

std::filesystem::path CHistory::GetFilePath() { return DeviceToHostPath(kHistoryFile); }

void CHistory::Load() {
    m_Entries.clear();
    m_bEnabled = ReadHistorySetting();
    std::FILE* pFile = std::fopen(GetFilePath().c_str(), "rb");
    if (pFile == nullptr) return;
    struct stat st {};
    // Only a regular file has a size to trust; anything else holds no history.
    if (::fstat(fileno(pFile), &st) == 0 && S_ISREG(st.st_mode)) {
        CFileRecordReader reader(pFile, static_cast<std::uint64_t>(st.st_size));
        ReadItems(&reader, m_Entries, kMaxEntries);
    }
    std::fclose(pFile);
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
    // The records are composed in memory and the file is replaced in one step: a
    // crash or a full disk during the write keeps the previous history.
    CMemoryRecordWriter writer;
    for (const auto& pEntry : m_Entries)
        if (!pEntry->WriteRecord(&writer)) Trace("Error saving history entry '%S'", pEntry->GetDisplayText());
    const std::filesystem::path path = GetFilePath();
    if (path.empty()) return;
    WriteFileReplacing(path, writer.Bytes().data(), writer.Bytes().size());
}
