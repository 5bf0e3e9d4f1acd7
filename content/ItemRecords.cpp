/*
 * Turns a stream of history records back into items. ReadItem takes the type byte, makes an item
 * of that type and lets it read the rest of its own record. ReadItems repeats this until the first
 * null, so a damaged record also ends the reading and the records behind it are not reached.
 */
#include "content/ItemRecords.h"

#include "base/Assert.h"

namespace {

std::unique_ptr<CTaggedData> MakeItem(std::uint8_t nType) {
    switch (nType) {
        case RECORD_TEXT: return std::make_unique<CTaggedText>();
        case RECORD_LINK: return std::make_unique<CTaggedLink>();
        case RECORD_SMS: return std::make_unique<CTaggedSms>();
        case RECORD_PHONE: return std::make_unique<CTaggedPhone>();
        case RECORD_BUSINESS_CARD: return std::make_unique<CTaggedBusinessCard>();
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<CTaggedData> ReadItem(IRecordReader* pFile) {
    ASSERT(pFile);
    if (pFile == nullptr) return nullptr;
    std::uint8_t nType = 0;
    // This range check keeps MakeItem from returning null to the call below; a type added to the
    // enum needs its case there too.
    if (!ReadRecordByte(pFile, &nType) || nType > kLastRecordType) return nullptr;
    std::unique_ptr<CTaggedData> pItem = MakeItem(nType);
    if (!pItem->ReadRecord(pFile)) return nullptr;
    return pItem;
}

void ReadItems(IRecordReader* pFile, CTaggedDataList& entries, std::size_t nMaxEntries) {
    while (std::unique_ptr<CTaggedData> pItem = ReadItem(pFile)) {
        entries.push_back(std::move(pItem));
        // The front is the oldest entry: with a limit of 2, records A, B, C leave B, C.
        if (entries.size() > nMaxEntries) entries.erase(entries.begin());
    }
}
