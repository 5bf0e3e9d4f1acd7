#pragma once
// The local time stamped on every new content item. Core: the built-in clock
// reads the C++ clock and the process's time zone; the application may install
// the platform's GetLocalTime instead, once, before items are made.

#include "base/Types.h"

using ItemClock = void (*)(SYSTEMTIME* pTime);

void SetItemClock(ItemClock pfnClock);  // null restores the built-in clock
void GetItemTime(SYSTEMTIME* pTime);
