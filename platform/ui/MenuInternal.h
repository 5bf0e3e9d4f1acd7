#pragma once
// Internal to platform/ui: menu items as the popups and soft-key bars that
// show them read them, and the sizes they are drawn at. Defined in Menu.cpp.

#include "platform/ui/Resource.h"
#include "platform/ui/UiTypes.h"

#include <string>
#include <vector>

namespace ui {

struct CMenuItem {
    std::u16string m_strText;
    UINT m_nId = 0;
    UINT m_nFlags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    HMENU m_hSub = nullptr;
};

// A copy of a menu's items; empty for a destroyed or unknown menu.
std::vector<CMenuItem> ItemsOf(HMENU hMenu);

// The height of a line of menu text, and of the soft-key bar: a line of text
// with room above and below, as the phone's bar has.
int MenuLineHeight();
int SoftKeyBarHeight();

}  // namespace ui
