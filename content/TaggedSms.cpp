/*
 * Splits an SMS tag into number and message, shows both as two labelled lines and passes the item
 * to the platform for sending. An item is filled by parsing or from a history record, and both
 * ways end by rebuilding the shown text, which is derived and not part of the record.
 */
#include "content/TaggedData.h"

#include "content/ContentActions.h"
#include "base/Assert.h"

#include <string_view>

namespace {

constexpr const char16_t* s_ppSmsPrefixes[] = {u"smsto:"};
constexpr int kSmsActions = ITEM_ACTION_SAVE | ITEM_ACTION_SMS | ITEM_ACTION_EMAIL;

}  // namespace

CTaggedSms::CTaggedSms() : CTaggedData(s_ppSmsPrefixes, 1, nullptr, 0, kSmsActions) {}

std::unique_ptr<CTaggedData> CTaggedSms::Clone() const { return std::make_unique<CTaggedSms>(*this); }

bool CTaggedSms::WriteRecord(IRecordWriter* pFile) const {
    ASSERT(pFile);
    if (pFile == nullptr) return false;
    return WriteRecordHead(pFile, RECORD_SMS) && WriteRecordString(pFile, m_strNumber) &&
           WriteRecordString(pFile, m_strText);
}

bool CTaggedSms::ReadRecord(IRecordReader* pFile) {
    ASSERT(pFile);
    if (pFile == nullptr) return false;
    // Same order as in WriteRecord, with the time first. A failure midway returns before the
    // display text is rebuilt.
    if (!ReadRecordTime(pFile, &m_Time) || !ReadRecordString(pFile, &m_strNumber) ||
        !ReadRecordString(pFile, &m_strText))
        return false;
    BuildDisplayText();
    return true;
}

bool CTaggedSms::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    if (!FindTag(pDataLC, m_nContentEnd)) return false;
    // The number ends at the first colon; any further colon belongs to the message.
    const std::u16string_view data(pData);
    if (static_cast<std::size_t>(m_nContentStart) > data.size()) return false;
    const std::size_t nColon = data.find(u':', m_nContentStart);
    // Without a colon there is no message and the tag is refused: "smsto:12345" ends up as a plain
    // text item.
    if (nColon == std::u16string_view::npos || nColon > static_cast<std::size_t>(m_nContentEnd)) return false;
    // In "SMSTO:+79001234567:Hi" the content starts at 6 and the colon is at 18, so the number is
    // units 6 to 17 and the message starts at 19.
    m_strNumber = Slice(pData, m_nContentStart, static_cast<std::int32_t>(nColon));
    m_strText = Slice(pData, static_cast<std::int32_t>(nColon + 1), m_nContentEnd);
    // Must come before Clone, or the pushed copy would carry the old display text.
    BuildDisplayText();
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}

// Has to run again after any change of number or message; an absent part is shown as empty.
void CTaggedSms::BuildDisplayText() {
    m_strDisplay = u"Address: " + m_strNumber.value_or(u"") + u"\r\n" + u"Text: " + m_strText.value_or(u"");
}

const char16_t* CTaggedSms::GetActionLabel() const { return u"Отправить"; }

const char16_t* CTaggedSms::GetDisplayText() const { return StringOrNull(m_strDisplay); }

void CTaggedSms::DoAction() {
    if (IContentPlatform* pPlatform = GetContentPlatform()) pPlatform->SendSms(*this);
}

const char16_t* CTaggedSms::GetTypeLabel() const { return u"SMS для отправки"; }
