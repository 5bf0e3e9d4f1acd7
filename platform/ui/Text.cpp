// UTF-8 and UTF-16 at the edges of the window system (file names, terminal).

#include "platform/ui/WindowSystem.h"

#include "base/Utf.h"

namespace ui {

std::u16string ToU16(const std::string& str) { return Utf8ToUtf16Lossy(str); }

std::string ToU8(const std::u16string& str) { return Utf16ToUtf8Lossy(str); }

}  // namespace ui
