#pragma once
// Internal to platform/ui: how DrawTextW breaks text into lines. Kept apart so
// that tests can check the layout without drawing.

#include "platform/ui/UiTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct CTextLine {
    std::u16string m_strText;
    int m_nWidth = 0;
};

// Breaks the text into the lines DrawTextW shows for a rectangle of nWidth x
// nHeight pixels and the format flags, at font size nPixels.
std::vector<CTextLine> LayoutText(std::u16string_view str, int nWidth, int nHeight, UINT uFormat, int nPixels);

}  // namespace ui
