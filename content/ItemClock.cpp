/*
 * Supplies the local time for items through one replaceable function pointer. GetItemTime calls
 * the installed clock, or the built-in one while the pointer is null; the latter splits the C++
 * system clock's time into SYSTEMTIME fields. The pointer is atomic because installing and
 * stamping may happen on different threads.
 */
#include "content/ItemClock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {

std::atomic<ItemClock> s_pfnClock{nullptr};

void GetBuiltInTime(SYSTEMTIME* pTime) {
    // std::localtime shares one buffer; the worker and the user-interface thread
    // both make items, so the call and the copy are kept together.
    static std::mutex s_mutex;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // time_t is taken as whole seconds, so the fraction comes from the same reading of the clock:
    // 1234567 ms gives 567.
    const auto nMillis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (const std::tm* pTm = std::localtime(&t)) tm = *pTm;
    }
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    pTime->wYear = static_cast<WORD>(tm.tm_year + 1900);
    pTime->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    pTime->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    pTime->wDay = static_cast<WORD>(tm.tm_mday);
    pTime->wHour = static_cast<WORD>(tm.tm_hour);
    pTime->wMinute = static_cast<WORD>(tm.tm_min);
    // std::tm allows 60 for a leap second, SYSTEMTIME ends at 59.
    pTime->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    pTime->wMilliseconds = static_cast<WORD>(nMillis < 0 ? 0 : nMillis);
}

}  // namespace

void SetItemClock(ItemClock pfnClock) { s_pfnClock.store(pfnClock, std::memory_order_release); }

void GetItemTime(SYSTEMTIME* pTime) {
    ItemClock pfnClock = s_pfnClock.load(std::memory_order_acquire);
    (pfnClock != nullptr ? pfnClock : GetBuiltInTime)(pTime);
}
