#pragma once
// Dialogs from templates (see Resource.h), modal and modeless.
//
// A dialog is a top-level window owned by the window given as its parent; its
// controls are its children, created from the template with positions turned
// from dialog units into pixels. The dialog procedure gets WM_INITDIALOG with
// the creation parameter, then every message; when it returns FALSE the
// dialog's default handling applies. A modal dialog disables its owner and runs
// a nested message loop on the calling thread until EndDialog; messages sent
// from other threads are handled inside that loop as well.

#include "platform/ui/Resource.h"
#include "platform/ui/UiTypes.h"

// Returns the value given to EndDialog; -1 when the template is missing or the
// dialog could not be made; IDCANCEL when the program quit meanwhile (WM_QUIT
// is then posted again for the loop outside).
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate, HWND hWndParent,
                                DLGPROC pfnDialog, LPARAM lInitParam);
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTEMPLATEW* pTemplate, HWND hWndParent,
                                DLGPROC pfnDialog, LPARAM lInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
// Turns a rectangle in dialog units into pixels for this screen.
BOOL MapDialogRect(HWND hDlg, RECT* pRect);
