/*
 * Numbers the resources and commands shared by the tables that register them and the code that
 * asks for them. Resources are looked up by type and number together, so a number need only be
 * unique within its type: 101 is both the icon and the splash dialog. Menu items carry the command
 * numbers, which reach a dialog in WM_COMMAND. RegisterApplicationResources has to run, with the
 * same module handle, before a dialog or menu is created from these numbers.
 */
#pragma once
// Identifiers of the application's resources and menu commands.

#include "platform/ui/UiTypes.h"

// Icon and bitmaps.
constexpr unsigned IDI_APPLICATION_ICON = 101;
constexpr unsigned IDB_SPLASH = 132;
constexpr unsigned IDB_ARROW_LEFT = 215;
constexpr unsigned IDB_ARROW_DOWN = 216;
constexpr unsigned IDB_PHONE = 218;

// Dialogs.
constexpr unsigned IDD_SPLASH = 101;
constexpr unsigned IDD_ABOUT = 107;
constexpr unsigned IDD_RESULTS = 134;
constexpr unsigned IDD_HISTORY = 203;
constexpr unsigned IDD_TUTORIAL = 209;
constexpr unsigned IDD_CALIBRATION = 212;

// Soft-key menus.
constexpr unsigned IDM_BACK = 131;
constexpr unsigned IDM_MAIN = 196;
constexpr unsigned IDM_RESULTS = 197;
constexpr unsigned IDM_HISTORY = 204;
constexpr unsigned IDM_SPLASH = 206;  // no menu has this identifier: the splash has no bar
constexpr unsigned IDM_TUTORIAL_FIRST = 208;
constexpr unsigned IDM_TUTORIAL_MIDDLE = 210;
constexpr unsigned IDM_TUTORIAL_LAST = 211;
constexpr unsigned IDM_CALIBRATION_NEXT = 213;
constexpr unsigned IDM_CALIBRATION_OK = 219;
constexpr unsigned IDM_CALIBRATION_CANCEL = 220;

// Strings.
constexpr unsigned IDS_TITLE = 1;
constexpr unsigned IDS_WINDOW_CLASS = 2;
constexpr unsigned IDS_UPDATE_AVAILABLE = 3;
constexpr unsigned IDS_UPDATE_CAPTION = 4;
constexpr unsigned IDS_NO_UPDATE = 5;

// Controls.
constexpr int IDC_SPLASH_PICTURE = 1000;
constexpr int IDC_RESULT_ACTION = 1010;
// The camera run test searches window dumps for the literal id=1011, so a new value here has to be
// repeated there.
constexpr int IDC_RESULT_TYPE = 1011;
constexpr int IDC_RESULT_TEXT = 1012;
constexpr int IDC_RESULT_FAVORITE = 1013;
constexpr int IDC_RESULT_SAVE = 1014;
constexpr int IDC_RESULT_SMS = 1015;
constexpr int IDC_RESULT_EMAIL = 1016;
constexpr int IDC_HISTORY_LIST = 1017;
constexpr int IDC_CALIBRATION_DONE = 1023;
constexpr int IDC_CALIBRATION_PHONE = 1024;
constexpr int IDC_CALIBRATION_LEFT_ARROW = 1025;
constexpr int IDC_CALIBRATION_DOWN_ARROW = 1026;
constexpr int IDC_CALIBRATION_LEFT_TEXT = 1027;
constexpr int IDC_CALIBRATION_DOWN_TEXT = 1028;

// Commands.
constexpr UINT ID_EXIT = 32777;
constexpr UINT ID_ABOUT = 32778;
constexpr UINT ID_HELP = 32780;
constexpr UINT ID_INVITE = 32781;
constexpr UINT ID_UPDATE = 32782;
constexpr UINT ID_HISTORY = 32784;
constexpr UINT ID_MACRO = 32788;
constexpr UINT ID_SOUND = 32789;
constexpr UINT ID_SAVE_HISTORY = 32791;
constexpr UINT ID_USE_IE = 32795;
constexpr UINT ID_TUTORIAL = 32801;
constexpr UINT ID_SUPPORT = 32802;
constexpr UINT ID_HISTORY_OPEN = 32806;
constexpr UINT ID_HISTORY_DELETE = 32807;
constexpr UINT ID_HISTORY_DELETE_ALL = 32808;
constexpr UINT ID_TUTORIAL_SKIP = 32811;
constexpr UINT ID_NEXT = 32812;
constexpr UINT ID_TUTORIAL_END = 32816;
constexpr UINT ID_TUTORIAL_BACK = 32817;
constexpr UINT ID_CALIBRATION = 32818;
// Numerically inside the main menu's range, although it is the results dialog's soft key.
constexpr UINT ID_RESULTS_BACK = 32779;
// The range of the main menu's commands.
constexpr UINT ID_FIRST_COMMAND = 32777;
// Inclusive, and equal to ID_CALIBRATION; a main menu command with a higher number needs this
// bound raised. The range also spans the history and tutorial commands, so being within it does
// not prove that a command came from the main menu.
constexpr UINT ID_LAST_COMMAND = 32818;

// Registers every resource above under the module handle.
void RegisterApplicationResources(HINSTANCE hInstance);
