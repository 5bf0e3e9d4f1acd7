/*
 * Pins down the byte form of history records by writing items to memory, reading them back and
 * comparing labels, display texts and times. Write and ReadAll are the two halves of the round
 * trip, and OneOfEachType feeds it with one item of every class. The other tests start from bytes
 * that are cut short, damaged or too many. In these the reader must keep the whole records before
 * the fault, give up everything from there on, and prefer the newest entries when there are more
 * than the limit.
 */
#include "content/ItemRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// SYSTEMTIME has the day of the week before the day of the month, so 4 is the weekday and 17 the
// day. All eight values differ, so two swapped fields would show up in the bytes.
const SYSTEMTIME kExampleTime = {2009, 12, 4, 17, 14, 5, 6, 7};

// The records follow one another with nothing added between or before them, so a reader can find
// the next record only by reading the current one correctly.
std::vector<std::uint8_t> Write(const CTaggedDataList& items) {
    CMemoryRecordWriter writer;
    for (const auto& pItem : items) EXPECT_TRUE(pItem->WriteRecord(&writer));
    return writer.Bytes();
}

CTaggedDataList ReadAll(const std::vector<std::uint8_t>& vBytes) {
    CMemoryRecordReader reader(vBytes.data(), vBytes.size());
    CTaggedDataList items;
    // The limit of 1000 is far above the number of items in these tests, so whatever is lost here
    // was lost to the data and not to the limit.
    ReadItems(&reader, items, 1000);
    return items;
}

// Comparing raw memory is valid because SYSTEMTIME is eight 16-bit fields with no padding between
// them.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::unique_ptr<CTaggedData> TextItem(const std::u16string& strText, SYSTEMTIME time = kExampleTime) {
    auto pItem = std::make_unique<CTaggedText>();
    pItem->m_strText = strText;
    pItem->m_Time = time;
    return pItem;
}

TEST(HistoryRecord, TextExampleIsTwentySevenBytesAndReadsBack) {
    CTaggedDataList items;
    items.push_back(TextItem(u"abc"));
    const std::vector<std::uint8_t> vBytes = Write(items);
    // One type byte, 16 bytes of time, a 4-byte count and 6 bytes of text make 27. Numbers are
    // little-endian: D9 07 is 0x07D9, or 2009. The count of 3 is in UTF-16 units and not in bytes.
    const std::vector<std::uint8_t> vExpected = {0x00, 0xD9, 0x07, 0x0C, 0x00, 0x04, 0x00, 0x11, 0x00,
                                                 0x0E, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x03,
                                                 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00};
    EXPECT_EQ(vBytes, vExpected);

    // Reads the expected bytes and not the written ones, so the reader is checked against the
    // fixed format even if the writer goes wrong.
    const CTaggedDataList back = ReadAll(vExpected);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::u16string(back[0]->GetTypeLabel()), u"Текст");
    EXPECT_EQ(std::u16string(back[0]->GetDisplayText()), u"abc");
    EXPECT_TRUE(SameTime(back[0]->m_Time, kExampleTime));
}

// One item of every class, each with its own time; the classes' display texts
// show every stored string.
CTaggedDataList OneOfEachType() {
    CTaggedDataList items;
    items.push_back(TextItem(u"Привет, мир"));
    auto pLink = std::make_unique<CTaggedLink>();
    pLink->m_strURL = u"http://example.com/?a=1&b=2";
    auto pSms = std::make_unique<CTaggedSms>();
    pSms->m_strNumber = u"+79001234567";
    // The colon belongs to the text: number and text are separate records' worth of data, so it
    // must come back as it is.
    pSms->m_strText = u"Встреча: в 10";
    auto pPhone = std::make_unique<CTaggedPhone>();
    pPhone->m_strNumber = u"+7 (495) 123-45-67";
    auto pCard = std::make_unique<CTaggedBusinessCard>();
    pCard->m_FirstName.m_strText = u"Иван";
    pCard->m_LastName.m_strText = u"Petrov";
    pCard->m_JobTitle.m_strText = u"Engineer";
    pCard->m_Company.m_strText = u"Example";
    pCard->m_BusinessPhone.m_strNumber = u"+74951112233";
    pCard->m_MobilePhone.m_strNumber = u"+79004445566";
    pCard->m_Email.m_strText = u"ivan@example.com";
    items.push_back(std::move(pLink));
    items.push_back(std::move(pSms));
    items.push_back(std::move(pPhone));
    items.push_back(std::move(pCard));
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->m_Time = kExampleTime;
        // The index goes into both fields: the first item gets minute 10 and millisecond 900, the
        // card as the fifth gets 14 and 904. A time that ended up on the wrong item would be
        // noticed.
        items[i]->m_Time.wMinute = static_cast<WORD>(10 + i);
        items[i]->m_Time.wMilliseconds = static_cast<WORD>(900 + i);
    }
    return items;
}

TEST(HistoryRecord, EveryTypeRoundTripsWithItsTime) {
    const CTaggedDataList items = OneOfEachType();
    // Composed display texts are rebuilt by reading.
    const CTaggedDataList back = ReadAll(Write(items));
    ASSERT_EQ(back.size(), items.size());
    const char16_t* apDisplays[] = {
        u"Привет, мир",
        u"http://example.com/?a=1&b=2",
        u"Address: +79001234567\r\nText: Встреча: в 10",
        u"+7 (495) 123-45-67",
        u"First name: Иван\r\nLast Name: Petrov\r\nJob Title: Engineer\r\nCompany: Example\r\n"
        u"Business Phone: +74951112233\r\nMobile Phone: +79004445566\r\nEmail: ivan@example.com",
    };
    for (std::size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::u16string(back[i]->GetTypeLabel()), std::u16string(items[i]->GetTypeLabel()));
        // Fatal, because building a string from a null pointer on the next line would be undefined
        // behaviour.
        ASSERT_NE(back[i]->GetDisplayText(), nullptr);
        EXPECT_EQ(std::u16string(back[i]->GetDisplayText()), apDisplays[i]);
        EXPECT_TRUE(SameTime(back[i]->m_Time, items[i]->m_Time));
    }
    // Written again, the read items give the same bytes.
    EXPECT_EQ(Write(back), Write(items));
}

// The record format has no way to tell an absent field from an empty one: the e-mail goes in
// without a value and comes back as an empty string.
TEST(HistoryRecord, CardWithoutEmailReadsBackEmptyAndKeepsItsLabel) {
    CTaggedBusinessCard card;
    const std::u16string strText = u"bizcard:n:Ivan;x:Petrov;;";
    card.Parse(strText.c_str(), strText.c_str(), nullptr);
    ASSERT_FALSE(card.m_Email.m_strText.has_value());

    CMemoryRecordWriter writer;
    ASSERT_TRUE(card.WriteRecord(&writer));
    // The e-mail field is the last record: type 0, its time, a count of 0.
    const std::vector<std::uint8_t>& vBytes = writer.Bytes();
    // A text record without text is 21 bytes: 1 for the type, 16 for the time and 4 for the count.
    // The check comes first because the index below would wrap around on a shorter buffer.
    ASSERT_GE(vBytes.size(), 21u);
    EXPECT_EQ(vBytes[vBytes.size() - 21], RECORD_TEXT);
    EXPECT_EQ(std::vector<std::uint8_t>(vBytes.end() - 4, vBytes.end()), std::vector<std::uint8_t>(4, 0));

    CMemoryRecordReader reader(vBytes.data(), vBytes.size());
    const std::unique_ptr<CTaggedData> pBack = ReadItem(&reader);
    ASSERT_NE(pBack, nullptr);
    // The cast relies on the writer having put the card's own type first, as ReadItem chooses the
    // class from the bytes.
    const auto& back = static_cast<const CTaggedBusinessCard&>(*pBack);
    ASSERT_TRUE(back.m_Email.m_strText.has_value());
    EXPECT_EQ(*back.m_Email.m_strText, u"");
    const std::u16string strDisplay = back.GetDisplayText();
    // The label has to stay although nothing follows it; the same holds for the job title in the
    // next check.
    EXPECT_TRUE(strDisplay.ends_with(u"\r\nEmail: "));
    EXPECT_TRUE(strDisplay.starts_with(u"First name: Ivan\r\nLast Name: Petrov\r\nJob Title: \r\n"));
}

TEST(HistoryRecord, FileCutInsideARecordKeepsTheRecordsBeforeIt) {
    const CTaggedDataList items = OneOfEachType();
    CMemoryRecordWriter head;
    // Writes everything but the last item, so the length of this buffer is the offset at which the
    // last record begins in vAll. Writing i + 1 on the left avoids subtracting from an unsigned
    // size.
    for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i]->WriteRecord(&head);
    const std::vector<std::uint8_t> vAll = Write(items);
    // Every cut inside the last record (and right behind the others) loses only it.
    for (std::size_t nCut = head.Bytes().size(); nCut < vAll.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        const CTaggedDataList back = ReadAll(std::vector<std::uint8_t>(vAll.begin(), vAll.begin() + nCut));
        EXPECT_EQ(back.size(), items.size() - 1);
    }
    // The uncut bytes give every item, which shows that the losses above come from the cut alone.
    EXPECT_EQ(ReadAll(vAll).size(), items.size());
}

TEST(HistoryRecord, DamagedRecordsStopTheLoad) {
    std::vector<std::uint8_t> vGood;
    {
        CTaggedDataList one;
        one.push_back(TextItem(u"ok"));
        vGood = Write(one);
    }
    // A complete record behind the damage, which must not be read.
    const std::vector<std::uint8_t> vTail = vGood;
    struct Case {
        const char* pszName;
        std::vector<std::uint8_t> vDamage;
    };
    const std::vector<std::uint8_t> vTime(16, 0);
    // Builds only the 21-byte head of a record. With a non-zero count, the bytes of whatever
    // follows in the file would be taken for its text.
    auto Record = [&](std::uint8_t nType, std::vector<std::uint8_t> vCount) {
        std::vector<std::uint8_t> v = {nType};
        v.insert(v.end(), vTime.begin(), vTime.end());
        v.insert(v.end(), vCount.begin(), vCount.end());
        return v;
    };
    // As a signed 32-bit number, four bytes of FF are -1. 0x40000000 units would take 0x80000000
    // bytes, which no longer fits that type, so a size computed in it would overflow. The last
    // case asks for 26 bytes where the record behind it, 21 bytes of head and 4 of text, offers
    // 25.
    const Case aCases[] = {
        {"type 5", Record(5, {0, 0, 0, 0})},
        {"type 255", Record(255, {0, 0, 0, 0})},
        {"negative count", Record(0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"count beyond the file", Record(0, {0x00, 0x00, 0x00, 0x40})},
        // The complete record behind it is 25 bytes: 13 units are one byte too many.
        {"count one byte beyond the rest", Record(0, {13, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        // Each file is a good record, then the damage, then the same good record again.
        std::vector<std::uint8_t> vFile = vGood;
        vFile.insert(vFile.end(), c.vDamage.begin(), c.vDamage.end());
        vFile.insert(vFile.end(), vTail.begin(), vTail.end());
        const CTaggedDataList back = ReadAll(vFile);
        // Two items would mean that the reader had skipped the damage and gone on; none would mean
        // that it had thrown away what it had already read.
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(std::u16string(back[0]->GetDisplayText()), u"ok");
    }
}

TEST(HistoryRecord, LoadKeepsTheNewestEntries) {
    CTaggedDataList items;
    // One unit per item, counting up from a, so each text tells its index; beyond z the values
    // simply run on.
    for (int i = 0; i < 35; ++i) items.push_back(TextItem(std::u16string(1, static_cast<char16_t>(u'a' + i))));
    const std::vector<std::uint8_t> vBytes = Write(items);
    CMemoryRecordReader reader(vBytes.data(), vBytes.size());
    CTaggedDataList back;
    ReadItems(&reader, back, 30);
    ASSERT_EQ(back.size(), 30u);
    // Records are stored oldest first. With 35 written and 30 allowed, indexes 0 to 4 are dropped
    // and the list starts at index 5, which is f, and ends at 34.
    EXPECT_EQ(std::u16string(back.front()->GetDisplayText()), u"f");
    EXPECT_EQ(std::u16string(back.back()->GetDisplayText()), std::u16string(1, static_cast<char16_t>(u'a' + 34)));
}

}  // namespace
