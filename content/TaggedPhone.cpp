/*
 * Finds a phone number behind its tag, keeps it as written and hands it to the platform for the
 * call. The tag is sought in the lower-case copy, but the number is cut from the original, as both
 * share the same positions. An item is also its own scanner: each parse goes on from where the
 * last match ended and pushes a copy of the item.
 */
#include "content/TaggedData.h"

#include "content/ContentActions.h"
#include "base/Assert.h"

namespace {

constexpr const char16_t* s_ppPhonePrefixes[] = {u"tel:", u"phone:"};
constexpr const char16_t* s_ppFieldTerminators[] = {u";"};
constexpr int kPhoneActions = ITEM_ACTION_SAVE | ITEM_ACTION_SMS | ITEM_ACTION_EMAIL;

}  // namespace

CTaggedPhone::CTaggedPhone() : CTaggedData(s_ppPhonePrefixes, 2, nullptr, 0, kPhoneActions) {}

// With one key from the caller the number is a field inside a longer text, so it ends at a
// semicolon and offers no actions.
CTaggedPhone::CTaggedPhone(const char16_t* const* ppKey) : CTaggedData(ppKey, 1, s_ppFieldTerminators, 1, 0) {}

std::unique_ptr<CTaggedData> CTaggedPhone::Clone() const { return std::make_unique<CTaggedPhone>(*this); }

bool CTaggedPhone::WriteRecord(IRecordWriter* pFile) const { return WriteStringRecord(pFile, RECORD_PHONE, m_strNumber); }

bool CTaggedPhone::ReadRecord(IRecordReader* pFile) { return ReadStringRecord(pFile, &m_strNumber); }

bool CTaggedPhone::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    if (!FindTag(pDataLC, m_nContentEnd)) return false;
    m_strNumber = Content(pData);
    // An empty number is kept all the same: the call simply goes nowhere.
    const std::size_t length = m_strNumber->size();
    // A failed ASSERT reports the text of this expression and parsing goes on; ClassifierTest
    // compares that text, local name included.
    ASSERT(length > 0);
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}

const char16_t* CTaggedPhone::GetActionLabel() const { return u"Позвонить"; }

const char16_t* CTaggedPhone::GetDisplayText() const { return StringOrNull(m_strNumber); }

void CTaggedPhone::DoAction() {
    if (IContentPlatform* pPlatform = GetContentPlatform()) pPlatform->CallPhone(*this);
}

const char16_t* CTaggedPhone::GetTypeLabel() const { return u"Номер телефона"; }
