#pragma once
// The device's file system, kept in a folder of the host: the device root.
//
// The root is the setting MOXEL_DEVICE_ROOT when it is set and not empty,
// else $XDG_DATA_HOME/moxel/device, else ~/.local/share/moxel/device. It is
// read at every call, so a test may point it at a folder of its own.
//
// Device paths are the application's: "Program Files\Moxel\history.dat",
// with backslashes and an optional leading backslash. Each part becomes a
// folder or file of the same name below the root. A path that could reach
// outside the root is refused: a ".." part, a part holding "/" or ":" (host
// separators, drive letters), NUL or another control character. Parts "."
// and empty parts (doubled backslashes) are skipped. Names keep their case.
//
// All calls are safe from any thread.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The device root on the host. False when no root can be found (no setting
// and no home folder).
bool GetDeviceRoot(std::filesystem::path* pRoot);

// The host path for a device path; false, with pHost untouched, when the path
// is refused or no root can be found. The device root itself is "" or "\".
bool DevicePathToHost(std::u16string_view strDevicePath, std::filesystem::path* pHost);
bool DevicePathToHost(std::string_view strDevicePathUtf8, std::filesystem::path* pHost);

// fopen on the device path's host file; NULL when refused or not opened.
// Folders are not created.
std::FILE* OpenDeviceFile(std::u16string_view strDevicePath, const char* pszMode);

// Creates the folder and any missing parents below the root (the root too).
// True when the folder exists afterwards.
bool CreateDeviceFolder(std::u16string_view strDevicePath);

// Replaces the host file with data so that a reader, or a crash at any point,
// sees either the old file or the new one whole: a temporary file in the same
// folder is written, flushed to the disk and renamed over the file, then the
// folder is flushed. Missing folders are created. False on any failure; the
// old file is then as it was and no temporary file is left.
bool WriteHostFileAtomically(const std::filesystem::path& host, std::string_view data);
bool WriteDeviceFileAtomically(std::u16string_view strDevicePath, std::string_view data);
