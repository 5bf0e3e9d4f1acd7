#pragma once
// The device's file system under the device root, for the device services and
// the history file.
//
// The device root is the setting MOXEL_DEVICE_ROOT, by default
// $XDG_DATA_HOME/moxel/device (~/.local/share/moxel/device). A device path such as
// "\Program Files\Moxel\history.dat" maps to the same folders below the root;
// either slash separates, and a path with an empty, "." or ".." component maps to
// nothing, so no device path leaves the root.
//
// FIXME: the shared device file system module replaces this mapping once it is
// part of the tree; the services keep these names until then.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path GetDeviceRoot();

// The host path of a device path; empty when the device path is malformed.
std::filesystem::path DeviceToHostPath(std::u16string_view devicePath);

// Replaces the file at path by the given bytes: they are written to a new file in
// the same folder, flushed to disk and renamed over the old one, so that a crash
// or a full disk leaves either the old file or the new one, never a part.
bool WriteFileReplacing(const std::filesystem::path& path, const void* pData, std::size_t nBytes);

// Writes the bytes to a new file "<n><strSuffix>" in folder (made when missing),
// n the lowest number not yet taken; an existing file is never overwritten.
bool WriteNumberedFile(const std::filesystem::path& folder, std::string_view strSuffix, std::string_view data);

// Appends the bytes to the file at path, creating it and its folder when missing.
bool AppendToFile(const std::filesystem::path& path, std::string_view data);

// UTF-8 and UTF-16 at the edge of the platform; unpaired surrogates and invalid
// UTF-8 become U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
