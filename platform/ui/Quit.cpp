/*
 * Keeps one replaceable quit handler under a mutex; a request copies it, or falls back to posting
 * a quit message, and runs the result on the screen's thread.
 */
#include "platform/ui/Quit.h"

#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"

#include <mutex>

namespace {

std::mutex s_mutexQuit;
std::function<void()> s_fnQuit;

}  // namespace

void SetQuitHandler(std::function<void()> fnQuit) {
    std::lock_guard lock(s_mutexQuit);
    s_fnQuit = std::move(fnQuit);
}

void RequestQuit() {
    std::function<void()> fnQuit;
    {
        std::lock_guard lock(s_mutexQuit);
        // Copied so that the lock is already released when the handler is passed on.
        fnQuit = s_fnQuit;
    }
    if (!fnQuit) fnQuit = [] { PostQuitMessage(0); };
    ui::RunOnScreenThread(fnQuit);
}
