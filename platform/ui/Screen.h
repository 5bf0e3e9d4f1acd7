#pragma once
// The phone's screen: its size, the thread that owns it, the frames published
// from it and the presenter that shows them.
//
// The thread that creates the first top-level window owns the screen. Anything
// that changes what is visible marks the screen dirty; that thread's message
// loop then composes a new frame when it has nothing else to do (see
// Compositor.h) and publishes it here: for the automation interface, with
// every text painted into it, and to the presenter. Keys of the phone come in
// through InjectKey (Input.h).

#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ui {

constexpr int kDefaultScreenWidth = 240;
constexpr int kDefaultScreenHeight = 320;

// Set before the first window is created; sizes outside 64..4096 are refused.
bool SetScreenSize(int nWidth, int nHeight);
int ScreenWidth();
int ScreenHeight();

struct CPaintedText {
    std::u16string m_strText;
    RECT m_rc;  // the laid-out block on the screen
};

struct CScreenFrame {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::uint8_t> m_vRgb;
    std::vector<CPaintedText> m_vTexts;
    std::uint64_t m_nSerial = 0;    // counts published frames
    std::uint64_t m_nInputSeq = 0;  // the last injected key handled before this frame
};

// Shows frames to a person (a desktop window) or to nobody (headless); it is
// called on the screen's thread only.
class IPresenter {
public:
    virtual ~IPresenter() = default;
    virtual void Present(const CScreenFrame& frame) = 0;
    // Reads the presenter's own input, turning keys into InjectKey calls.
    virtual void Pump() {}
    // How often Pump wants to run while the loop is idle; 0 for never.
    virtual int PumpIntervalMs() const { return 0; }
    // Another start of the program asked this one to come to the front.
    virtual void BringToFront() {}
};

// The presenter stays owned by the caller and must outlive its use.
void SetPresenter(IPresenter* pPresenter);

// The newest published frame.
CScreenFrame LatestFrame();
// Waits (at most nTimeoutMs) until a frame was published that includes the
// injected key nSeq, or, with nSeq 0, until any new frame after nSerial.
bool WaitForFrame(std::uint64_t nSeq, std::uint64_t nSerial, int nTimeoutMs);

// Runs a function on the screen's thread; false when there is none.
bool RunOnScreenThread(std::function<void()> fnTask);
std::thread::id ScreenThread();
bool IsScreenThread();
// Called when a top-level window is made: the calling thread owns the screen
// from now on, unless a thread that still runs owns it already.
void ClaimScreen();

// Something visible changed: the screen's thread composes a new frame soon.
void MarkScreenDirty();
bool ScreenDirtyFor(std::thread::id idThread);
// For the composer: whether a new frame is due, and the start of composing it.
bool IsScreenDirty();
void ClearScreenDirty();
// Publishes a composed frame (numbering it) and hands it to the presenter.
void PublishFrame(CScreenFrame frame);

// Injected keys, numbered in order: the newest one the screen's thread has
// handled, and the note that it handled one.
std::uint64_t KeysHandled();
void NoteKeyHandled(std::uint64_t nSeq);

// For the message loop, on the screen's thread: the presenter's turn.
void PumpPresenter();
int PresenterPumpIntervalMs();
void BringScreenToFront();

}  // namespace ui

using ui::ScreenHeight;
using ui::ScreenWidth;
