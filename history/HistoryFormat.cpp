/*
 * Rebuilds history items from a stream of records and decides whether a new scan repeats an
 * earlier one. ReadItems calls ReadItem until it returns null; each call takes a type byte,
 * creates the matching object and lets that object read the rest from the same reader. IsRepeat
 * compares labels and texts first, then turns both times into 100 ns counts since 1601 to measure
 * the gap.
 */
#include "history/HistoryFormat.h"

#include "net/Assert.h"

#include <limits>
#include <string_view>

namespace {

// The same code scanned again within this many minutes is not stored again.
constexpr std::uint64_t kRepeatMinutes = 4;
constexpr std::uint64_t kTicksPerMinute = 600000000;  // 100 ns units
constexpr std::uint64_t kTicksPerDay = 24 * 60 * kTicksPerMinute;

// Types up to kLastRecordType need a case here, because ReadItem uses the result without a null
// test.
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

bool IsLeapYear(unsigned nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

unsigned DaysInMonth(unsigned nYear, unsigned nMonth) {
    static constexpr unsigned s_aDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : s_aDays[nMonth - 1];
}

// Days from 1601-01-01 to the given date, by the proleptic Gregorian calendar.
std::uint64_t DaysSince1601(unsigned nYear, unsigned nMonth, unsigned nDay) {
    // The subtraction is unsigned and would wrap for a year before 1601; SystemTimeToTicks rejects
    // those first.
    const std::uint64_t nYears = nYear - 1601;
    // 1601 follows a multiple of 400, so plain divisions count the leap days: for 2001, 400 * 365
    // + 100 - 4 + 1 = 146097 days.
    std::uint64_t nDays = nYears * 365 + nYears / 4 - nYears / 100 + nYears / 400;
    for (unsigned m = 1; m < nMonth; ++m) nDays += DaysInMonth(nYear, m);
    return nDays + nDay - 1;
}

bool EqualTexts(const char16_t* pszA, const char16_t* pszB) {
    // Two null texts are equal, but null and an empty text differ.
    if (pszA == nullptr || pszB == nullptr) return pszA == pszB;
    return std::u16string_view(pszA) == std::u16string_view(pszB);
}

}  // namespace

std::unique_ptr<CTaggedData> ReadItem(IRecordReader* pFile) {
    ASSERT(pFile);
    if (pFile == nullptr) return nullptr;
    std::uint8_t nType = 0;
    if (!ReadRecordByte(pFile, &nType) || nType > kLastRecordType) return nullptr;
    std::unique_ptr<CTaggedData> pItem = MakeItem(nType);
    if (!pItem->ReadRecord(pFile)) return nullptr;
    return pItem;
}

void ReadItems(IRecordReader* pFile, CTaggedDataList& entries, std::size_t nMaxEntries) {
    while (std::unique_ptr<CTaggedData> pItem = ReadItem(pFile)) {
        entries.push_back(std::move(pItem));
        // Dropping from the front keeps the last records read: with a limit of 30, 32 records lose
        // the first two.
        if (entries.size() > nMaxEntries) entries.erase(entries.begin());
    }
}

bool SystemTimeToTicks(const SYSTEMTIME& time, std::uint64_t* pnTicks) {
    if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12) return false;
    // The month must be checked before this line, as DaysInMonth uses it as a table index.
    if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth)) return false;
    if (time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) return false;
    const std::uint64_t nMillis =
        ((static_cast<std::uint64_t>(time.wHour) * 60 + time.wMinute) * 60 + time.wSecond) * 1000 +
        time.wMilliseconds;
    *pnTicks = DaysSince1601(time.wYear, time.wMonth, time.wDay) * kTicksPerDay + nMillis * 10000;
    return true;
}

bool IsRepeat(const CTaggedData& entry, const CTaggedData& item) {
    if (!EqualTexts(entry.GetTypeLabel(), item.GetTypeLabel())) return false;
    if (!EqualTexts(entry.GetDisplayText(), item.GetDisplayText())) return false;
    std::uint64_t nEntry = 0;
    std::uint64_t nItem = 0;
    // A time that is no valid date cannot show that the two scans were close.
    if (!SystemTimeToTicks(entry.m_Time, &nEntry) || !SystemTimeToTicks(item.m_Time, &nItem)) return false;
    // The smaller count is subtracted from the larger, so the order of the scans doesn't matter.
    // Division drops the fraction: 3 min 59 s gives 3, a repeat; exactly 4 min does not.
    const std::uint64_t nMinutes = (nEntry > nItem ? nEntry - nItem : nItem - nEntry) / kTicksPerMinute;
    if (nMinutes > std::numeric_limits<std::uint32_t>::max()) return false;
    return nMinutes < kRepeatMinutes;
}
