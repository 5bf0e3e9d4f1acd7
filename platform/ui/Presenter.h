#pragma once
// The two presenters of the screen (see IPresenter in Screen.h).

#include "platform/ui/Screen.h"

#include <memory>
#include <string>

namespace ui {

// Prints what the screen shows, as text, to standard output whenever it changes.
std::unique_ptr<IPresenter> CreateHeadlessPresenter();

// A desktop window showing the screen at nScale times its size, with F1 and F2
// for the soft keys, the arrows, Enter for the action key and Escape (or
// Backspace) for back; closing the window ends the program as "quit" would.
// Null when no display can be opened.
std::unique_ptr<IPresenter> CreateSdlPresenter(int nScale);

// Plays a WAV file through the desktop presenter's audio, if one is running;
// false otherwise (or when the file cannot be played).
bool PlayWaveFile(const std::string& strPath);
// Stops the sound that plays, if any.
void StopWaveFile();

}  // namespace ui
