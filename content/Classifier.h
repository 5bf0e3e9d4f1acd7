#pragma once
// The content classifier: one decoded text in, one typed item out. Core.
//
// Runs on the recognition worker. The result, in this order of precedence: the
// last dynamic-code address of the text, else the last business card, else the
// phone number, else the SMS, else the last web address, else the whole text as
// plain text. Null for an empty text.

#include "content/TaggedData.h"

#include <memory>

std::unique_ptr<CTaggedData> ClassifyText(const char16_t* pText);

// An EAN result is always a text item holding the digits.
std::unique_ptr<CTaggedData> MakeEanItem(const char16_t* pText);
