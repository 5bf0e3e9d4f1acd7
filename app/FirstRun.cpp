#include "app/FirstRun.h"

// FIXME: reads the registry once the device registry is part of the build;
// until then no start counts as the first.
bool ReadAndResetFirstRun() { return false; }
