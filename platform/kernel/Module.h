#pragma once
// Loaded modules: the program and the libraries mapped into it.
//
// A module handle is the address at which the module is loaded, as on the
// phone, so a library can name itself with the handle of any address inside it
// (ModuleOfAddress) and the program is the null handle.

#include "base/Types.h"

// The module that holds the address; null when no loaded module does.
HMODULE ModuleOfAddress(const void* pAddress);

// Writes the module's file path (the program's for a null handle) with its
// terminator, cut to nSize characters. Returns the length written without the
// terminator; 0 with ERROR_INVALID_HANDLE for an unknown handle, and nSize with
// ERROR_INSUFFICIENT_BUFFER when the path was cut.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR pszFileName, DWORD nSize);
