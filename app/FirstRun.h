#pragma once
// The "FirstRun" setting: read once while the application object is made, and
// reset to 0 right after.

// True when the settings key exists and "FirstRun" is absent or not zero;
// writes 0 whenever the key could be opened.
bool ReadAndResetFirstRun();
