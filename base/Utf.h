#pragma once
// Conversions between the UTF-16 text of the application and the UTF-8 of the
// host (file names, the terminal, text files).

#include <cstddef>
#include <string>
#include <string_view>

// False, with pOut untouched, when the text holds an unpaired surrogate.
bool Utf16ToUtf8(std::u16string_view text, std::string* pOut);
// False, with pOut untouched, for bytes that are not well-formed UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
bool Utf8ToUtf16(std::string_view text, std::u16string* pOut);

// The forms for text that must be shown or written whatever it holds: each
// unpaired surrogate, and each maximal ill-formed subpart of the UTF-8 (the
// longest start of a sequence that could still have become well-formed, or else
// one byte), becomes U+FFFD, as Unicode recommends.
std::string Utf16ToUtf8Lossy(std::u16string_view text);
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// Reads the UTF-8 sequence at the start of pBytes (nAvailable > 0 bytes). Returns
// its length and sets *pCodePoint when it is well-formed; returns 0 when it is
// not, with *pBad the length of its maximal ill-formed subpart, which one U+FFFD
// stands for.
std::size_t DecodeUtf8(const unsigned char* pBytes, std::size_t nAvailable, char32_t* pCodePoint, std::size_t* pBad);
