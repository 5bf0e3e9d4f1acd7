#pragma once
// What tests need to see of the kernel's insides, so that they can wait for a
// thread to be really blocked instead of guessing with a sleep.

#include "base/Types.h"

// The number of threads blocked in a wait on the object behind hObject, or -1
// for a handle that is not open or not waitable.
int GetWaiterCountForTesting(HANDLE hObject);
