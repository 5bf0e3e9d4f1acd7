/*
 * Holds what the item classes share: the tag search, slicing by its positions, the common record
 * parts and the pointer to the installed platform. A search starts where the caller says, usually
 * at the end of the last match, and leaves its result in three positions that Content then cuts
 * from the original text. Those positions stay in the object between calls, so ResetMatch is
 * needed before it turns to another text.
 */
#include "content/TaggedData.h"

#include "content/ContentActions.h"
#include "content/ItemClock.h"
#include "base/Assert.h"

#include <atomic>
#include <limits>
#include <string_view>

namespace {
std::atomic<IContentPlatform*> s_pPlatform{nullptr};
}

// The release store pairs with the acquire load below: a thread that sees the pointer also sees
// the platform object as it was set up before. The object is not owned here.
void SetContentPlatform(IContentPlatform* pPlatform) { s_pPlatform.store(pPlatform, std::memory_order_release); }

IContentPlatform* GetContentPlatform() { return s_pPlatform.load(std::memory_order_acquire); }

// The tables are kept by pointer, not copied, so they must outlive the item and its clones.
CTaggedData::CTaggedData(const char16_t* const* ppPrefixes, int nPrefixes, const char16_t* const* ppTerminators,
                         int nTerminators, int nActions)
    : m_ppPrefixes(ppPrefixes),
      m_ppTerminators(ppTerminators),
      m_nPrefixes(nPrefixes),
      m_nTerminators(nTerminators),
      m_nActions(nActions) {
    // The time of making; reading a record replaces it with the stored one.
    GetItemTime(&m_Time);
}

// In "xx bizcard:n:ann;;" the prefix "bizcard:" gives match start 3, content start 11 and content
// end 16, the index of ";;".
bool CTaggedData::FindTag(const char16_t* pDataLC, int nFrom) {
    ASSERT(pDataLC != nullptr);
    if (pDataLC == nullptr) return false;
    const std::u16string_view text(pDataLC);
    // Positions are 32-bit; a text beyond that is no code of ours.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    const std::size_t nStart = nFrom > 0 ? static_cast<std::size_t>(nFrom) : 0;
    if (nStart > text.size()) return false;

    std::size_t nMatch = std::u16string_view::npos;
    std::size_t nPrefixLength = 0;
    // Table order outranks position: a prefix listed earlier wins even if a later one occurs
    // sooner in the text.
    for (int i = 0; i < m_nPrefixes && nMatch == std::u16string_view::npos; ++i) {
        nMatch = text.find(m_ppPrefixes[i], nStart);
        nPrefixLength = std::char_traits<char16_t>::length(m_ppPrefixes[i]);
    }
    if (nMatch == std::u16string_view::npos) return false;

    // Without a terminator the content runs to the end of the text. Terminators too are tried in
    // table order, not by nearness.
    std::size_t nEnd = text.size();
    for (int i = 0; i < m_nTerminators; ++i) {
        const std::size_t nFound = text.find(m_ppTerminators[i], nMatch);
        if (nFound != std::u16string_view::npos) {
            nEnd = nFound;
            break;
        }
    }
    // A terminator inside the prefix itself would end the content before it began.
    if (nEnd < nMatch + nPrefixLength) nEnd = nMatch + nPrefixLength;

    // Set only once the whole search has succeeded, so a failed one keeps the old positions. The
    // length check above makes the values fit 32 bits.
    m_nMatchStart = static_cast<std::int32_t>(nMatch);
    m_nContentStart = static_cast<std::int32_t>(nMatch + nPrefixLength);
    m_nContentEnd = static_cast<std::int32_t>(nEnd);
    return true;
}

std::u16string CTaggedData::Slice(const char16_t* pData, std::int32_t nStart, std::int32_t nEnd) {
    if (pData == nullptr || nStart < 0 || nEnd < nStart) return {};
    const std::u16string_view text(pData);
    // A range that reaches past the text gives an empty string, not a shortened one.
    if (static_cast<std::size_t>(nEnd) > text.size()) return {};
    return std::u16string(text.substr(nStart, nEnd - nStart));
}

void CTaggedData::ResetMatch() {
    m_nMatchStart = -1;
    m_nContentStart = -1;
    m_nContentEnd = -1;
}

bool CTaggedData::WriteRecordHead(IRecordWriter* pFile, std::uint8_t nType) const {
    return WriteRecordByte(pFile, nType) && WriteRecordTime(pFile, m_Time);
}

bool CTaggedData::WriteStringRecord(IRecordWriter* pFile, std::uint8_t nType,
                                    const std::optional<std::u16string>& str) const {
    ASSERT(pFile);
    if (pFile == nullptr) return false;
    return WriteRecordHead(pFile, nType) && WriteRecordString(pFile, str);
}

bool CTaggedData::ReadStringRecord(IRecordReader* pFile, std::optional<std::u16string>* pStr) {
    ASSERT(pFile);
    if (pFile == nullptr) return false;
    // m_Time is already replaced when the string fails to read, so the item should be dropped on
    // false, as ReadItem does.
    return ReadRecordTime(pFile, &m_Time) && ReadRecordString(pFile, pStr);
}
