#pragma once
// The device registry: keys below HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER and HKEY_USERS, with REG_DWORD, REG_SZ, REG_BINARY (and
// any other type kept as raw bytes) values.
//
// Everything lives in one text file below the device root (GetRegistryFile).
// Every call reads the file afresh, so another handle or another process sees
// a change as soon as its call returns. A change is made under an exclusive
// lock on a companion lock file, on the file as it is at that moment, and the
// file is then replaced atomically; concurrent writers therefore never lose
// each other's values, and a crash leaves the old or the new file. A call that
// changes nothing leaves the file untouched.
//
// A damaged file is reported on standard error (once for each state of the
// file), kept byte for byte, and every call fails with ERROR_BADDB until it
// is mended or removed. A missing file is an empty registry.
//
// A key handle stands for a path: if the key is deleted, calls on the handle
// fail with ERROR_KEY_DELETED. Calls return Win32 error codes and are safe
// from any thread. samDesired and the security arguments are accepted and
// ignored.

#include "base/Errors.h"
#include "base/Types.h"

#include <filesystem>

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u});

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// The registry file on the host; false when there is no device root.
bool GetRegistryFile(std::filesystem::path* pFile);

// Sub-key paths are relative to hKey, parts separated by backslashes; NULL or
// "" names hKey itself. A leading backslash or an empty part is refused with
// ERROR_BAD_PATHNAME; a part that is not a valid key name (more than 255
// characters, a control character) with ERROR_INVALID_PARAMETER.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR pszSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR pszSubKey, DWORD Reserved, LPWSTR pszClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES pSecurityAttributes, PHKEY phkResult,
                     LPDWORD pdwDisposition);
LONG RegCloseKey(HKEY hKey);

// pszValueName NULL or "" is the key's default value. With pData NULL the
// size alone is given. A buffer smaller than the value gives ERROR_MORE_DATA
// with the size needed in *pcbData and the type in *pdwType; the buffer is
// then left as it was.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pReserved, LPDWORD pdwType, LPBYTE pData,
                      LPDWORD pcbData);
// Stores cbData bytes exactly as given, whatever the type.
LONG RegSetValueExW(HKEY hKey, LPCWSTR pszValueName, DWORD Reserved, DWORD dwType, const BYTE* pData, DWORD cbData);
LONG RegDeleteValueW(HKEY hKey, LPCWSTR pszValueName);

// Deletes the sub-key with all its sub-keys and values; with pszSubKey NULL,
// everything below hKey and its values, keeping hKey itself.
LONG RegDeleteTreeW(HKEY hKey, LPCWSTR pszSubKey);
inline LONG RegDeleteTree(HKEY hKey, LPCWSTR pszSubKey) { return RegDeleteTreeW(hKey, pszSubKey); }
// Deletes a sub-key that has no sub-keys of its own (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey);

// The name of the sub-key at dwIndex, in creation order, with *pcchName the
// buffer size in characters on entry and the name's length on return.
// ERROR_NO_MORE_ITEMS past the last one; ERROR_MORE_DATA when the name and
// its terminator do not fit. The class and the time are not kept (empty, 0).
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName, LPDWORD pReserved, LPWSTR pszClass,
                   LPDWORD pcchClass, FILETIME* pftLastWriteTime);
