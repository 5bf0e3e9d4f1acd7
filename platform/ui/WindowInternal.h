#pragma once
// Internal to platform/ui: how the system's own windows (dialogs and their
// controls, message boxes, soft-key bars) are made. Defined in Window.cpp.

#include "platform/ui/UiTypes.h"

namespace ui {

// Registers the built-in window classes (see BuiltinClasses.h), once.
void RegisterBuiltinClasses();

// Creates a window's record without sending WM_CREATE (dialogs send
// WM_INITDIALOG instead); FinishCreate then lets it be painted, activated and
// published.
HWND CreateWindowRecord(LPCWSTR pszClass, DWORD dwExStyle, LPCWSTR pszTitle, DWORD dwStyle, int x, int y, int w,
                        int h, HWND hParent, int nId, HINSTANCE hInstance);
void FinishCreate(HWND hWnd);

}  // namespace ui
