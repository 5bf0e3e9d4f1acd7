#pragma once
// The installation's job on the device: what moxel needs before its first
// start, made without touching anything that is already there.

#include <cstdio>

// Creates the folders "Program Files\Moxel" and "My Documents", the registry key
// "Software\Apps\Moxel" below HKEY_LOCAL_MACHINE (without any value: the
// program's own defaults apply until it writes them), the system sound
// "Windows\msgbox.wav", and registers the COM servers. What exists is left
// as it is, so a second run changes nothing. Says what it did on pOut and
// what failed on pErrors; true when everything is in place.
bool RunInstall(std::FILE* pOut, std::FILE* pErrors);
