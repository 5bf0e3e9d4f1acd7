#include "content/Classifier.h"

#include "content/WideText.h"

#include <string_view>

namespace {

// Parses every item of one type; true when the first search found one. Each found
// item ends further into the text than the last; the check only guards that
// every round makes progress.
bool ParseAll(CTaggedData& object, const char16_t* pText, const char16_t* pTextLC, CTaggedDataList& items) {
    if (!object.Parse(pText, pTextLC, &items)) return false;
    std::int32_t nEnd = object.m_nContentEnd;
    while (object.Parse(pText, pTextLC, &items) && object.m_nContentEnd > nEnd) nEnd = object.m_nContentEnd;
    return true;
}

}  // namespace

std::unique_ptr<CTaggedData> ClassifyText(const char16_t* pText) {
    if (pText == nullptr || *pText == u'\0') return nullptr;
    const std::u16string strLower = ToLowerCopy(pText);

    CTaggedDataList items;
    CTaggedLink link;
    CTaggedSms sms;
    CTaggedPhone phone;
    CTaggedBusinessCard card;
    CTaggedDynamicLink dynamicLink;
    CTaggedText text;

    bool bFound = false;
    for (CTaggedData* pObject : {static_cast<CTaggedData*>(&link), static_cast<CTaggedData*>(&sms),
                                 static_cast<CTaggedData*>(&phone), static_cast<CTaggedData*>(&card),
                                 static_cast<CTaggedData*>(&dynamicLink)})
        bFound = ParseAll(*pObject, pText, strLower.c_str(), items) || bFound;
    if (!bFound) text.Parse(pText, strLower.c_str(), &items);

    if (items.empty()) return nullptr;
    return std::move(items.back());
}

std::unique_ptr<CTaggedData> MakeEanItem(const char16_t* pText) {
    if (pText == nullptr || *pText == u'\0') return nullptr;
    auto pItem = std::make_unique<CTaggedText>();
    // The digits have no letter case: the text serves as its own lower-case copy.
    pItem->Parse(pText, pText, nullptr);
    return pItem;
}
