#pragma once
// How the program is ended from outside (the automation's "quit", closing the
// desktop window): the application installs what its "Выход" does. By default
// the screen thread's loop is told to quit.

#include <functional>

void SetQuitHandler(std::function<void()> fnQuit);
// Runs the quit handler on the screen's thread.
void RequestQuit();
