/*
 * Turns keys and chosen items into popup changes and messages to the owner. HandlePopupKey changes
 * the stack directly or goes through ChooseHighlighted to ChooseItem, which either opens a further
 * level with OpenPopup or ends the menu with a command.
 */
#include "platform/ui/PopupKeys.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

// Right opens only: a command under the highlight waits for Enter.
void ChooseHighlighted(bool bOpenOnly) {
    HWND hOwner = nullptr;
    CMenuItem item;
    if (!HighlightedItem(hOwner, item)) return;
    if (bOpenOnly && !item.m_hSub) return;
    ChooseItem(hOwner, item, 0);
}

}  // namespace

void OpenPopup(HWND hOwner, HMENU hMenu) {
    // Popups of another owner must be gone before the message goes out, as its lParam carries the
    // resulting level.
    std::size_t nLevel = NextPopupLevel(hOwner);
    // The owner sets check and grey states before the popup shows.
    SendMessageW(hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), static_cast<LPARAM>(nLevel));
    PushPopup(hOwner, hMenu);
}

void ChooseItem(HWND hOwner, const CMenuItem& item, LPARAM lParam) {
    if (item.m_nFlags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return;
    if (item.m_hSub) {
        OpenPopup(hOwner, item.m_hSub);
        return;
    }
    // The command is posted, so its handler runs later from the message loop, with the popups
    // already closed.
    ClosePopups();
    PostMessageW(hOwner, WM_COMMAND, MAKEWPARAM(item.m_nId, 0), lParam);
}

void HandlePopupKey(UINT uVk) {
    switch (uVk) {
    case VK_UP: MoveHighlight(-1); break;
    case VK_DOWN: MoveHighlight(1); break;
    case VK_RETURN:
    case VK_TSOFT1: ChooseHighlighted(false); break;
    case VK_RIGHT: ChooseHighlighted(true); break;
    case VK_LEFT:
    case VK_TBACK: CloseLevel(); break;
    case VK_TSOFT2: ClosePopups(); break;
    default: break;
    }
    MarkScreenDirty();
}

}  // namespace ui
