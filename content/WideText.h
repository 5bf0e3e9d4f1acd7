#pragma once
// Text helpers of the content classifier. Core: standard library only.

#include <string>
#include <string_view>

// Lower case of one UTF-16 code unit. Every unit maps to exactly one unit, so a
// lower-case copy keeps every position of the original: Basic Latin, Latin-1,
// the Latin Extended-A pairs, Greek and Cyrillic capitals are folded; everything
// else, surrogates included, stays as it is. Nothing outside Basic Latin folds
// into Basic Latin, so a tag never matches through a look-alike letter.
char16_t ToLowerUnit(char16_t ch);

// The lower-case copy of a text, of the same length.
std::u16string ToLowerCopy(std::u16string_view text);

// True when text begins with pattern, letter case ignored as by ToLowerUnit.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view pattern);

// Percent-encodes the UTF-8 form of text: letters, digits and "-._~" stay, every
// other byte becomes %XX. An unpaired surrogate is encoded as U+FFFD.
std::u16string PercentEncode(std::u16string_view text);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

std::u16string AsciiToWide(std::string_view text);
