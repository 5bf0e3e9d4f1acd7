#pragma once
// Files that the device services leave below the device root (platform/fs), so
// that every action can be seen: numbered files in a folder (outbox, contacts,
// drafts) and append-only logs (calls).

#include <string>
#include <string_view>

// Writes data to a new file "<n><strSuffix>" in the device folder (made when
// missing), n the lowest number not yet taken; an existing file is never
// overwritten, and a failed write leaves no file.
bool WriteNumberedDeviceFile(std::u16string_view strFolder, std::string_view strSuffix, std::string_view data);

// Appends data to the device file, making it and its folder when missing.
bool AppendDeviceFile(std::u16string_view strPath, std::string_view data);

// The UTF-8 form of a text for a host file; an unpaired surrogate (a scanned
// code may hold one) becomes U+FFFD instead of failing the action.
std::string ToHostText(std::u16string_view text);
