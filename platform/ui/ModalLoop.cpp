/*
 * Nests a message loop on the calling thread for a modal window, checking that window's modal
 * record before each message, since any dispatched handler may end or destroy it.
 */
#include "platform/ui/ModalLoop.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace ui {

namespace {

// True once the window has ended, or is gone; nResult then holds its result.
bool ModalEnded(HWND hModal, INT_PTR& nResult) {
    // The locked window lives only until this returns, so it is not held while messages are
    // dispatched.
    CLockedWindow p{hModal};
    CModalData* pModal = p ? p->Modal() : nullptr;
    if (!pModal) return true;
    nResult = pModal->m_nResult;
    return pModal->m_bEnded;
}

}  // namespace

INT_PTR RunModalLoop(HWND hModal, INT_PTR nQuitResult, INT_PTR nGoneResult) {
    HWND hOwner = GetWindow(hModal, GW_OWNER);
    bool bReenable = hOwner && IsWindowEnabled(hOwner);
    if (bReenable) EnableWindow(hOwner, FALSE);
    INT_PTR nResult = 0;
    if (!ModalEnded(hModal, nResult)) ShowWindow(hModal, SW_SHOW);
    while (!ModalEnded(hModal, nResult)) {
        MSG msg;
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            nResult = nQuitResult;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // A zero result counts as none, so a nonzero result survives the window's destruction.
    if (!IsWindow(hModal) && !nResult) nResult = nGoneResult;
    if (bReenable) EnableWindow(hOwner, TRUE);
    DestroyWindow(hModal);
    return nResult;
}

}  // namespace ui
