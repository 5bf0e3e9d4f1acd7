#pragma once
// Internal to platform/ui: text at the edges of the window system. UTF-16 is
// the system's own text; UTF-8 appears only where it meets the host (file
// names, the terminal).

#include "platform/ui/UiTypes.h"

#include <cstddef>
#include <string>

namespace ui {

std::u16string ToU16(const std::string& str);
std::string ToU8(const std::u16string& str);
// The length of a terminated wide string; 0 for null.
std::size_t WideLength(LPCWSTR psz);
// Copies as much of the text as fits into a buffer of nMax characters (nMax
// at least 1), always terminated; returns the characters copied.
int CopyToBuffer(const std::u16string& str, LPWSTR pszBuffer, int nMax);

}  // namespace ui
