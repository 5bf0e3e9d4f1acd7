#pragma once
// The phone's screen: its size, the composed frame, the presenter that shows it
// and the keys that come from it.
//
// The thread that creates the first top-level window owns the screen. Whenever
// anything visible changed, that thread's message loop composes the frame anew
// when it has nothing else to do: it fills the screen black, paints every
// visible top-level window bottom to top (background, WM_PAINT, then its
// children), then the soft-key bar of each window and any open popup menu. The
// finished frame, with every text painted into it, is published for the
// automation interface and handed to the presenter.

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

// Presses and releases a key of the phone, from any thread; the screen's thread
// handles it. Returns its sequence number, 0 when no screen thread exists yet.
std::uint64_t InjectKey(UINT uVk);

// Runs a function on the screen's thread; false when there is none.
bool RunOnScreenThread(std::function<void()> fnTask);
std::thread::id ScreenThread();

// For the message loop (MessageQueue.cpp) and windows (Window.cpp).
bool ComposeScreenIfDirty();
bool ScreenDirtyFor(std::thread::id idThread);
void PumpPresenter();
int PresenterPumpIntervalMs();
void BringScreenToFront();
void ClaimScreen();
// Composes now, on the screen's thread (for tests that run no message loop).
void ComposeScreenNow();

}  // namespace ui

using ui::ScreenHeight;
using ui::ScreenWidth;
