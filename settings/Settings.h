#pragma once
// The persistent settings: 32-bit values under "Software\Apps\Moxel" below
// HKEY_LOCAL_MACHINE, written as REG_DWORD. There is no settings object: each
// value lives in the object that uses it, which reads and writes it with the
// two routines below at the moments given here. The key is made by the
// installation, never by the program: without it every default stays in
// force for the whole run and nothing is ever written.
//
// Booleans are written as 1 or 0; on reading, 0 is false and any other number
// true. A value is read through a 4-byte buffer whatever its type: a shorter
// value fills the low bytes (the rest read as 0), a longer one cannot be read
// and counts as absent.
//
// | Value         | Held by                     | Absent (key there) | No key | Read                                    | Written                                   |
// |---------------|-----------------------------|--------------------|--------|-----------------------------------------|-------------------------------------------|
// | "FirstRun"    | g_App.m_bFirstRun           | true               | false  | once, while g_App is constructed        | right after that read, always 0           |
// | "UseIE"       | g_bUseIE                    | true               | true   | lazily by LoadUseIE: first OpenURL,     | at once by SetUseIE (the menu toggle),    |
// |               |                             |                    |        | menu popup or toggle, whichever first   | and by LoadUseIE as described there       |
// | "Sound"       | g_Recognition.m_bSound      | true               | true   | once at start-up, after the camera has  | once at exit, when g_Recognition is       |
// |               |                             |                    |        | started, before the worker starts       | destroyed                                 |
// | "History"     | g_History.m_bEnabled        | true               | false  | once, when g_History is constructed     | once at exit, when g_History is destroyed |
// | "Macro"       | the camera's macro flag     | false              | false  | when the camera starts, after focus and | at every release-and-save of the camera's |
// |               |                             |                    |        | zoom are set up (trace on no key)       | graph (exit, failed build), under its lock|
// | "Orientation" | not held (LoadOrientation)  | 0                  | 0      | at every build of the capture graph,    | when the calibration ends with OK         |
// |               |                             |                    |        | before any filter is created            | (StoreOrientation)                        |
//
// "No key" is the value the owner starts with and keeps. The menu toggles of
// "Sound", "History" and "Macro" change only the value in memory; "UseIE" is
// the only one written as soon as the user changes it. Exit writes happen in
// the global objects' destructors: "History", then "Sound", then "Macro".
// Everything here runs on the UI thread unless an owner says otherwise.

#include "base/Types.h"

constexpr LPCWSTR s_pszSettingsKey = u"Software\\Apps\\Moxel";
constexpr LPCWSTR s_pszFirstRun = u"FirstRun";
constexpr LPCWSTR s_pszUseIE = u"UseIE";
constexpr LPCWSTR s_pszSound = u"Sound";
constexpr LPCWSTR s_pszHistory = u"History";
constexpr LPCWSTR s_pszMacro = u"Macro";
constexpr LPCWSTR s_pszOrientation = u"Orientation";

enum class ESettingRead {
    Value,   // *pdwValue holds the value
    Absent,  // the key is there, the value is not (or cannot be read in 4 bytes)
    NoKey,   // the key cannot be opened; *pdwValue is untouched
};

// The read routine: open the key, query the value into 4 bytes, close.
ESettingRead ReadSetting(LPCWSTR pszName, DWORD* pdwValue);
// The write routine: open the key (never created), set a REG_DWORD, close.
// False when nothing was written.
bool WriteSetting(LPCWSTR pszName, DWORD dwValue);

// A boolean setting: with the key there, *pbValue becomes the value, or
// bWhenAbsent without one. False, *pbValue untouched, when there is no key.
bool ReadBoolSetting(LPCWSTR pszName, bool bWhenAbsent, bool* pbValue);
bool WriteBoolSetting(LPCWSTR pszName, bool bValue);

// The first-run flag: true when "FirstRun" is absent or not 0, after which it
// is written as 0. Without the key the flag is false and nothing is written.
bool ReadFirstRunAndReset();

// Open web addresses with the built-in browser program. True at start;
// g_bUseIELoaded tells whether the setting has been read yet.
extern bool g_bUseIE;
extern bool g_bUseIELoaded;

// Reads "UseIE" (absent: true). Without the key it tries to open it once more
// and, if that works, writes the current g_bUseIE; otherwise it traces
// "Couldn't open registry key". g_bUseIELoaded is set in every case.
void LoadUseIE();
// Sets g_bUseIE and g_bUseIELoaded and writes "UseIE" at once.
void SetUseIE(bool bUseIE);

// The display orientation (DMDO_0, DMDO_90, DMDO_180, DMDO_270) as the
// display settings report it; DMDO_0 when the query fails.
DWORD GetDisplayOrientation();
// The orientation flags (4 = swap x and y, 2 = reverse x, 1 = reverse y) are
// stored relative to the unturned display: exclusive or with 5 at DMDO_90
// and with 6 at DMDO_270, unchanged otherwise. The same step turns stored
// flags into flags for the display and back; only the low 8 bits count.
DWORD CombineOrientation(DWORD dwFlags, DWORD dwDisplayOrientation);
// Writes the flags as "Orientation" for that display. False when the key
// cannot be opened (the caller traces it).
bool StoreOrientation(DWORD dwFlags, DWORD dwDisplayOrientation);
// The flags for that display from "Orientation" (stored 0 when absent or when
// there is no key, so a turned display still gets its exclusive or).
BYTE LoadOrientation(DWORD dwDisplayOrientation);
