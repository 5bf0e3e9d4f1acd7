#pragma once
// Conversions between the UTF-16 text of the application and the UTF-8 of the
// host (file names, the terminal, text files).

#include <string>
#include <string_view>

// False, with pOut untouched, when the text holds an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string* pOut);
// False, with pOut untouched, for bytes that are not well-formed UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
bool Utf8ToUtf16(std::string_view text, std::u16string* pOut);

// The forms for text that must be shown or written whatever it holds: each
// unpaired surrogate, and each malformed UTF-8 sequence (a lead byte with the
// continuation bytes that follow it), becomes U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);
std::u16string Utf8ToUtf16Lossy(std::string_view text);
