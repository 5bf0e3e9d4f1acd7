#pragma once
// Internal to platform/ui: the popup menus that are open, on the screen's
// thread (other threads only read them). One owner's popups are open at a
// time, outermost first, each with its highlighted item; they are drawn over
// everything else when the screen is composed. What opens them and what the
// keys do in them is in PopupKeys.h.

#include "platform/ui/MenuInternal.h"
#include "platform/ui/UiTypes.h"

#include <cstddef>
#include <vector>

namespace ui {

struct COpenPopup {
    HMENU m_hMenu;
    int m_nSel;  // the highlighted item, -1 for none
};
std::vector<COpenPopup> OpenPopups();
bool IsPopupOpen();

// The level a popup opened for hOwner gets: popups of another owner close
// first.
std::size_t NextPopupLevel(HWND hOwner);
// Shows hMenu as the innermost popup of hOwner, its first item highlighted.
void PushPopup(HWND hOwner, HMENU hMenu);
// The innermost popup's highlighted item and the popups' owner; false when
// nothing is highlighted.
bool HighlightedItem(HWND& hOwner, CMenuItem& item);
// Moves the innermost popup's highlight by nDelta items, round the ends,
// skipping separators.
void MoveHighlight(int nDelta);
// Closes the innermost popup, every popup, or those of one owner.
void CloseLevel();
void ClosePopups();
void ClosePopupsOf(HWND hOwner);

// Draws the open popups into the frame being composed.
void PaintPopups();

}  // namespace ui
