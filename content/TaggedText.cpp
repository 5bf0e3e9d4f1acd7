/*
 * Takes a whole text as an item without any tag, or one keyed field of a longer text up to its
 * semicolon. Since the default form matches any text, it can catch what the tagged kinds refuse,
 * such as an SMS tag without a colon.
 */
#include "content/TaggedData.h"

#include "base/Assert.h"

namespace {

// The empty prefix matches at the start of the search, and without a terminator
// the content is the whole rest of the text.
constexpr const char16_t* s_ppTextPrefixes[] = {u""};
constexpr const char16_t* s_ppFieldTerminators[] = {u";"};
constexpr int kTextActions = ITEM_ACTION_SAVE | ITEM_ACTION_SMS | ITEM_ACTION_EMAIL;

}  // namespace

CTaggedText::CTaggedText() : CTaggedData(s_ppTextPrefixes, 1, nullptr, 0, kTextActions) {}

CTaggedText::CTaggedText(const char16_t* const* ppKey) : CTaggedData(ppKey, 1, s_ppFieldTerminators, 1, 0) {}

std::unique_ptr<CTaggedData> CTaggedText::Clone() const { return std::make_unique<CTaggedText>(*this); }

bool CTaggedText::WriteRecord(IRecordWriter* pFile) const { return WriteStringRecord(pFile, RECORD_TEXT, m_strText); }

bool CTaggedText::ReadRecord(IRecordReader* pFile) { return ReadStringRecord(pFile, &m_strText); }

bool CTaggedText::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    if (!FindTag(pDataLC, m_nContentEnd)) return false;
    const std::int32_t text_length = m_nContentEnd - m_nContentStart;
    // Zero is allowed here, unlike in the phone and link parsers: a key followed at once by its
    // semicolon gives an empty text.
    ASSERT(text_length >= 0);
    // The offsets were found in the lower-case copy; cutting from pData keeps the letter case.
    m_strText = Content(pData);
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}

const char16_t* CTaggedText::GetDisplayText() const { return StringOrNull(m_strText); }

const char16_t* CTaggedText::GetTypeLabel() const { return u"Текст"; }
