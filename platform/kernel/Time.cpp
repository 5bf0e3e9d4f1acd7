// Sleeping, tick count, and the calendar conversions of SYSTEMTIME and FILETIME.

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

constexpr std::uint64_t s_uTicksPerMillisecond = 10000;  // FILETIME counts 100 ns
constexpr std::uint64_t s_uTicksPerDay = 86400000ull * s_uTicksPerMillisecond;
constexpr int s_nFirstYear = 1601;   // FILETIME's epoch, and the start of a 400-year cycle
constexpr int s_nLastYear = 30827;   // the last year a FILETIME below 2^63 reaches
// 400 * 365 days plus 97 leap days. A century that does not end in a leap year has 24 of them, a
// full 4-year span one.
constexpr int s_nDaysPer400Years = 146097;
constexpr int s_nDaysPer100Years = 36524;
constexpr int s_nDaysPer4Years = 1461;
constexpr int s_nDaysPerYear = 365;
// Days between 1601-01-01 and the Unix epoch.
constexpr std::int64_t s_nUnixEpochDay = 134774;

bool IsLeapYear(int nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

int DaysInMonth(int nYear, int nMonth) {
    static constexpr int s_nDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // nMonth must be 1 to 12, because it indexes the table directly.
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : s_nDays[nMonth - 1];
}

// Days from 1601-01-01 to the first of the given month.
std::int64_t DaysBefore(int nYear, int nMonth) {
    int nYears = nYear - s_nFirstYear;
    // Counting from 1601 puts each leap year at the end of its 4-year group, so plain divisions
    // count the leap days of the years gone by. For 1970: 369 * 365 + 92 - 3 + 0 = 134774, which
    // is s_nUnixEpochDay.
    std::int64_t nDays = std::int64_t{nYears} * s_nDaysPerYear + nYears / 4 - nYears / 100 + nYears / 400;
    for (int m = 1; m < nMonth; ++m) nDays += DaysInMonth(nYear, m);
    return nDays;
}

bool IsValid(const SYSTEMTIME& time) {
    if (time.wYear < s_nFirstYear || time.wYear > s_nLastYear) return false;
    // The month has to pass before the day is tested, since DaysInMonth would read outside its
    // table for month 0 or 13. wDayOfWeek is not looked at.
    if (time.wMonth < 1 || time.wMonth > 12) return false;
    if (time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth)) return false;
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

// Splits a day count from 1601-01-01 into year, month and day.
void SplitDays(std::int64_t nDays, SYSTEMTIME* pTime) {
    // Needs a day count of zero or more. Just the date fields are written; the callers fill in the
    // time of day.
    int nCycles = static_cast<int>(nDays / s_nDaysPer400Years);
    int nRest = static_cast<int>(nDays % s_nDaysPer400Years);
    // The last century of a cycle, and the last year of a 4-year span, are one day longer.
    int nCenturies = std::min(nRest / s_nDaysPer100Years, 3);
    nRest -= nCenturies * s_nDaysPer100Years;
    // No cap is needed here: at most 36524 days are left, which gives 24.
    int nSpans = nRest / s_nDaysPer4Years;
    nRest %= s_nDaysPer4Years;
    // Both caps matter on 2000-12-31, day 146096. The century division gives 4, cut to 3, leaving
    // 36524; that is 24 spans and 1460 days; the year division gives 4, cut to 3, leaving 365. The
    // year is 1601 + 300 + 96 + 3 = 2000, and day 365 counted from 0 is its last.
    int nYears = std::min(nRest / s_nDaysPerYear, 3);
    nRest -= nYears * s_nDaysPerYear;
    int nYear = s_nFirstYear + nCycles * 400 + nCenturies * 100 + nSpans * 4 + nYears;
    int nMonth = 1;
    while (nRest >= DaysInMonth(nYear, nMonth)) nRest -= DaysInMonth(nYear, nMonth++);
    pTime->wYear = static_cast<WORD>(nYear);
    pTime->wMonth = static_cast<WORD>(nMonth);
    pTime->wDay = static_cast<WORD>(nRest + 1);
    // Sunday is 0. The Unix epoch gives 134775 % 7 = 4, a Thursday.
    pTime->wDayOfWeek = static_cast<WORD>((nDays + 1) % 7);  // 1601-01-01 was a Monday
}

void FromCalendar(const std::tm& tm, int nMilliseconds, SYSTEMTIME* pTime) {
    pTime->wYear = static_cast<WORD>(tm.tm_year + 1900);
    pTime->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    pTime->wDay = static_cast<WORD>(tm.tm_mday);
    pTime->wHour = static_cast<WORD>(tm.tm_hour);
    pTime->wMinute = static_cast<WORD>(tm.tm_min);
    pTime->wSecond = static_cast<WORD>(std::min(tm.tm_sec, 59));  // a leap second reads as :59
    pTime->wMilliseconds = static_cast<WORD>(nMilliseconds);
}

void Now(bool bLocal, SYSTEMTIME* pTime) {
    if (pTime == nullptr) return;
    auto now = std::chrono::system_clock::now();
    auto nMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(nMilliseconds / 1000);
    int nRest = static_cast<int>(nMilliseconds % 1000);
    // Division rounds towards zero, so a clock before 1970 leaves a negative rest. At -1 ms,
    // seconds is 0 and the rest -1; this turns them into -1 and 999.
    if (nRest < 0) {
        nRest += 1000;
        --seconds;
    }
    std::tm tm{};
    // The _r forms fill the local tm, so concurrent callers do not share the C library's static
    // buffer.
    if (bLocal ? localtime_r(&seconds, &tm) == nullptr : gmtime_r(&seconds, &tm) == nullptr) {
        // Outside what the C library can express: give the day the clock started.
        SplitDays(s_nUnixEpochDay, pTime);
        pTime->wHour = pTime->wMinute = pTime->wSecond = pTime->wMilliseconds = 0;
        return;
    }
    FromCalendar(tm, nRest, pTime);
}

} // namespace

void Sleep(DWORD dwMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds)); }

DWORD GetTickCount() {
    auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days. Unsigned
    // subtraction of two readings still gives the right interval across one wrap.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void GetLocalTime(SYSTEMTIME* pTime) { Now(true, pTime); }

void GetSystemTime(SYSTEMTIME* pTime) { Now(false, pTime); }

BOOL SystemTimeToFileTime(const SYSTEMTIME* pTime, FILETIME* pFileTime) {
    if (pTime == nullptr || pFileTime == nullptr || !IsValid(*pTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t uDays = static_cast<std::uint64_t>(DaysBefore(pTime->wYear, pTime->wMonth) + pTime->wDay - 1);
    std::uint64_t uMilliseconds =
        ((std::uint64_t{pTime->wHour} * 60 + pTime->wMinute) * 60 + pTime->wSecond) * 1000 + pTime->wMilliseconds;
    // IsValid's year limit keeps this below 2^63, so the sum does not overflow and
    // FileTimeToSystemTime accepts the result.
    std::uint64_t uTicks = uDays * s_uTicksPerDay + uMilliseconds * s_uTicksPerMillisecond;
    pFileTime->dwLowDateTime = static_cast<DWORD>(uTicks);
    pFileTime->dwHighDateTime = static_cast<DWORD>(uTicks >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* pFileTime, SYSTEMTIME* pTime) {
    if (pFileTime == nullptr || pTime == nullptr || (pFileTime->dwHighDateTime & 0x80000000u) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
    std::uint64_t uTicks = (std::uint64_t{pFileTime->dwHighDateTime} << 32) | pFileTime->dwLowDateTime;
    SplitDays(static_cast<std::int64_t>(uTicks / s_uTicksPerDay), pTime);
    // Ticks short of a whole millisecond are dropped. As an example of the split below, 45296789
    // ms becomes 12:34:56.789.
    std::uint64_t uMilliseconds = (uTicks % s_uTicksPerDay) / s_uTicksPerMillisecond;
    pTime->wMilliseconds = static_cast<WORD>(uMilliseconds % 1000);
    pTime->wSecond = static_cast<WORD>(uMilliseconds / 1000 % 60);
    pTime->wMinute = static_cast<WORD>(uMilliseconds / 60000 % 60);
    pTime->wHour = static_cast<WORD>(uMilliseconds / 3600000);
    return TRUE;
}
