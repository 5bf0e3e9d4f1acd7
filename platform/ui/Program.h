#pragma once
// The program's entry: picks the presenter, runs an automation script if one
// is given, and calls the application's WinMain on the main thread.
//
//   moxel [--headless] [--script FILE] [--screen WxH] [other arguments]
//
// Without --headless a desktop window is used when a display can be opened;
// headless, the screen's texts are printed to standard output as they change.
// Headless at a terminal, the script's commands can be typed (key right-soft,
// dump, quit, ...). The screen size may also come from MOXEL_SCREEN (e.g. "176x220"). Arguments
// the window system does not know go to WinMain's command line.
//
// Exit status with a script: 0 when it ran to its end and the program ended
// normally, 1 when a command failed (the line and a dump of the screen go to
// standard error), 2 when the script cannot be read. Without a script, what
// WinMain returned (2 for a bad --screen or --script argument).

// The program's callers also install its exit command (SetQuitHandler).
#include "platform/ui/Quit.h"
#include "platform/ui/UiTypes.h"

using WINMAINPROC = int (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR pszCmdLine, int nCmdShow);

int RunGuiProgram(int argc, char** argv, WINMAINPROC pfnWinMain);

// The module handle the program's resources are registered under.
HINSTANCE ProgramInstance();
