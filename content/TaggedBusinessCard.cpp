/*
 * Implements the business card, an item made of seven smaller text and phone items. Parse finds
 * the card's own tag, then lets each field search the card's body for its key; ReadRecord fills
 * the same fields from the history instead. Both finish by building the display text, which is
 * derived from the fields and must be rebuilt whenever they change. GetFields gives the one field
 * order that parsing, records and display share.
 */
#include "content/TaggedData.h"

#include "content/ContentActions.h"
#include "base/Assert.h"

#include <string_view>

namespace {

// Prefixes, keys and terminators are looked up in the lower-case copy of the text, so they must be
// written in lower case here.
constexpr const char16_t* s_ppCardPrefixes[] = {u"bizcard:"};
// One ";" ends a field, so two in a row mark the end of the card, as in "bizcard:n:ann;x:lee;;".
constexpr const char16_t* s_ppCardTerminators[] = {u";;"};
constexpr int kCardActions = ITEM_ACTION_SAVE | ITEM_ACTION_SMS | ITEM_ACTION_EMAIL;

constexpr const char16_t* s_ppFirstNameKey[] = {u"n:"};
constexpr const char16_t* s_ppLastNameKey[] = {u"x:"};
constexpr const char16_t* s_ppJobTitleKey[] = {u"t:"};
constexpr const char16_t* s_ppCompanyKey[] = {u"c:"};
constexpr const char16_t* s_ppBusinessPhoneKey[] = {u"b:"};
constexpr const char16_t* s_ppMobilePhoneKey[] = {u"m:"};
constexpr const char16_t* s_ppEmailKey[] = {u"e:"};

// Labels of the display lines, in field order.
constexpr const char16_t* s_ppFieldLabels[] = {u"First name: ",     u"Last Name: ",     u"Job Title: ", u"Company: ",
                                               u"Business Phone: ", u"Mobile Phone: ", u"Email: "};

}  // namespace

CTaggedBusinessCard::CTaggedBusinessCard()
    : CTaggedData(s_ppCardPrefixes, 1, s_ppCardTerminators, 1, kCardActions),
      m_FirstName(s_ppFirstNameKey),
      m_LastName(s_ppLastNameKey),
      m_JobTitle(s_ppJobTitleKey),
      m_Company(s_ppCompanyKey),
      m_BusinessPhone(s_ppBusinessPhoneKey),
      m_MobilePhone(s_ppMobilePhoneKey),
      m_Email(s_ppEmailKey) {}

// This order is both the record format and the index into s_ppFieldLabels. Changing it would make
// existing history files load values into the wrong fields and put labels on the wrong lines.
void CTaggedBusinessCard::GetFields(CTaggedData* apFields[kFields]) {
    CTaggedData* apAll[kFields] = {&m_FirstName,     &m_LastName,    &m_JobTitle, &m_Company,
                                   &m_BusinessPhone, &m_MobilePhone, &m_Email};
    for (int i = 0; i < kFields; ++i) apFields[i] = apAll[i];
}

// Must list the fields exactly as the overload above: WriteRecord uses this one, ReadRecord the
// other.
void CTaggedBusinessCard::GetFields(const CTaggedData* apFields[kFields]) const {
    const CTaggedData* apAll[kFields] = {&m_FirstName,     &m_LastName,    &m_JobTitle, &m_Company,
                                         &m_BusinessPhone, &m_MobilePhone, &m_Email};
    for (int i = 0; i < kFields; ++i) apFields[i] = apAll[i];
}

// The copy has its own strings and shares the key and prefix tables, which are constants that live
// as long as the program.
std::unique_ptr<CTaggedData> CTaggedBusinessCard::Clone() const {
    return std::make_unique<CTaggedBusinessCard>(*this);
}

bool CTaggedBusinessCard::WriteRecord(IRecordWriter* pFile) const {
    ASSERT(pFile);
    if (pFile == nullptr || !WriteRecordHead(pFile, RECORD_BUSINESS_CARD)) return false;
    const CTaggedData* apFields[kFields];
    GetFields(apFields);
    // All seven fields are written, with or without a value, since the reader expects exactly
    // seven. Each is a complete record with its own type byte and time.
    for (const CTaggedData* pField : apFields)
        if (!pField->WriteRecord(pFile)) return false;
    return true;
}

bool CTaggedBusinessCard::ReadRecord(IRecordReader* pFile) {
    ASSERT(pFile);
    // The card's type byte has already been taken by ReadItem, so the record continues with the
    // time.
    if (pFile == nullptr || !ReadRecordTime(pFile, &m_Time)) return false;
    CTaggedData* apFields[kFields];
    GetFields(apFields);
    for (CTaggedData* pField : apFields) {
        // Each field is a whole record; its type byte is taken as it stands.
        std::uint8_t nType = 0;
        // The byte has to be consumed even though its value is not used, or the field's time would
        // be read one byte too early. A failure part way leaves the card half filled; ReadItem
        // then discards it.
        if (!ReadRecordByte(pFile, &nType) || !pField->ReadRecord(pFile)) return false;
    }
    // The display text is not in the record, so it is made again from the fields.
    BuildDisplayText();
    return true;
}

void CTaggedBusinessCard::ClearFields() {
    // Each card's fields are searched from its own body: a second card in the same
    // text must neither inherit the first card's values nor resume at positions
    // counted from the first card's body.
    for (CTaggedText* pText : {&m_FirstName, &m_LastName, &m_JobTitle, &m_Company, &m_Email}) {
        // ResetMatch is protected in the base; the friend declarations in CTaggedText and
        // CTaggedPhone are what allow these calls.
        pText->ResetMatch();
        pText->m_strText.reset();
    }
    for (CTaggedPhone* pPhone : {&m_BusinessPhone, &m_MobilePhone}) {
        pPhone->ResetMatch();
        pPhone->m_strNumber.reset();
    }
}

bool CTaggedBusinessCard::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    // The first search starts from -1, which FindTag takes as 0; later ones start at the end of
    // the previous card. When no further card is found, the fields keep their last values.
    if (!FindTag(pDataLC, m_nContentEnd)) return false;
    // The positions come from the lower-case copy; this keeps pData + m_nContentStart within pData
    // if that text is shorter.
    if (static_cast<std::size_t>(m_nContentStart) > std::u16string_view(pData).size()) return false;
    ClearFields();
    // A field's key is searched from the start of the body to the end of the text,
    // so it is not bounded by the card's end mark.
    CTaggedData* apFields[kFields];
    GetFields(apFields);
    // Both pointers advance by the same amount, so the two texts stay aligned and the fields'
    // positions count from the body. The null list keeps the fields from being added as items of
    // their own. The result is not checked: a card may lack any field.
    for (CTaggedData* pField : apFields) pField->Parse(pData + m_nContentStart, pDataLC + m_nContentStart, nullptr);
    BuildDisplayText();
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}

// Writes one line per field, the label even when there is no value: a card with only a first name
// gives "First name: Ann" followed by six bare labels.
void CTaggedBusinessCard::BuildDisplayText() {
    const CTaggedData* apFields[kFields];
    GetFields(apFields);
    std::u16string strDisplay;
    for (int i = 0; i < kFields; ++i) {
        if (i > 0) strDisplay += u"\r\n";
        strDisplay += s_ppFieldLabels[i];
        if (const char16_t* pszValue = apFields[i]->GetDisplayText()) strDisplay += pszValue;
    }
    m_strDisplay = std::move(strDisplay);
}

const char16_t* CTaggedBusinessCard::GetActionLabel() const { return u"Добавить"; }

// Null until Parse or ReadRecord has succeeded once.
const char16_t* CTaggedBusinessCard::GetDisplayText() const { return StringOrNull(m_strDisplay); }

// Does nothing while no platform is installed.
void CTaggedBusinessCard::DoAction() {
    if (IContentPlatform* pPlatform = GetContentPlatform()) pPlatform->AddContact(*this);
}

const char16_t* CTaggedBusinessCard::GetTypeLabel() const { return u"Визитная карточка"; }
