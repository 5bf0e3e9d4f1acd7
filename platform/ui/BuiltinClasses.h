#pragma once
// Internal to platform/ui: the procedures of the built-in window classes. Each
// is defined with the windows it serves (Dialog.cpp, Controls.cpp,
// SoftKeyBar.cpp, MessageBox.cpp); the class table (Window.cpp) refers to them
// by address only, so that "STATIC" or a dialog can be created without being
// registered first.

#include "platform/ui/UiTypes.h"

namespace ui {

LRESULT DialogWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MessageBoxProc(HWND, UINT, WPARAM, LPARAM);

}  // namespace ui
