#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

std::uint64_t Ticks(const FILETIME& ft) { return (std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime; }

// 100-ns intervals from 1601 to the Unix epoch; an independent reference point.
constexpr std::uint64_t s_uUnixEpochTicks = 116444736000000000ull;

TEST(TimeTest, SystemTimeToFileTimeKnownPoints) {
    struct Case {
        SYSTEMTIME time;
        std::uint64_t uTicks;
    } cases[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, 0},
        {{1601, 1, 0, 1, 0, 0, 0, 1}, 10000},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, s_uUnixEpochTicks},
        // 2000-02-29 12:34:56.789 is 951827696.789 s after the Unix epoch.
        {{2000, 2, 2, 29, 12, 34, 56, 789}, s_uUnixEpochTicks + 951827696789ull * 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
        EXPECT_EQ(Ticks(ft), c.uTicks);
    }
}

TEST(TimeTest, RefusesDatesOutOfRange) {
    const SYSTEMTIME cases[] = {
        {2001, 2, 0, 29, 0, 0, 0, 0},   // not a leap year
        {1900, 2, 0, 29, 0, 0, 0, 0},   // century, not a leap year
        {2024, 13, 0, 1, 0, 0, 0, 0},
        {2024, 0, 0, 1, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0, 0, 0},
        {2024, 1, 0, 1, 24, 0, 0, 0},
        {2024, 1, 0, 1, 0, 60, 0, 0},
        {2024, 1, 0, 1, 0, 0, 60, 0},
        {2024, 1, 0, 1, 0, 0, 0, 1000},
        {1600, 12, 0, 31, 0, 0, 0, 0},
        {30828, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& time : cases) {
        SCOPED_TRACE(testing::Message() << time.wYear << "-" << time.wMonth << "-" << time.wDay << " " << time.wHour
                                        << ":" << time.wMinute << ":" << time.wSecond << "." << time.wMilliseconds);
        FILETIME ft{1, 2};
        EXPECT_FALSE(SystemTimeToFileTime(&time, &ft));
        EXPECT_EQ(ft.dwLowDateTime, 1u);  // untouched
    }
    FILETIME huge{0, 0x80000000u};
    SYSTEMTIME time{};
    EXPECT_FALSE(FileTimeToSystemTime(&huge, &time));
}

// Against the C library's own calendar, across leap days, centuries and the
// day of the week, in both directions.
TEST(TimeTest, AgreesWithTheCalendarOfTheCLibrary) {
    constexpr std::int64_t s_nStepSeconds = 86400 * 37 + 3661;  // walks through every month and hour
    for (std::int64_t nSeconds = -11644473600ll + 1; nSeconds < 8000000000ll; nSeconds += s_nStepSeconds) {
        std::time_t t = static_cast<std::time_t>(nSeconds);
        std::tm tm{};
        ASSERT_NE(gmtime_r(&t, &tm), nullptr);
        SYSTEMTIME time{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                        static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                        static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                        static_cast<WORD>(tm.tm_sec),         123};
        SCOPED_TRACE(nSeconds);
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&time, &ft));
        std::uint64_t uExpected = static_cast<std::uint64_t>(static_cast<std::int64_t>(s_uUnixEpochTicks) +
                                                             (nSeconds * 1000 + 123) * 10000);
        ASSERT_EQ(Ticks(ft), uExpected);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        ASSERT_EQ(0, std::memcmp(&back, &time, sizeof time));
    }
}

TEST(TimeTest, ClocksMove) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&now, &ft));  // every field in range
    EXPECT_GE(now.wYear, 2024);
    DWORD dwBefore = GetTickCount();
    Sleep(20);
    // A sleep lasts at least as long as asked; the tick count may lose 1 ms to truncation.
    EXPECT_GE(GetTickCount() - dwBefore, 19u);
}

} // namespace
