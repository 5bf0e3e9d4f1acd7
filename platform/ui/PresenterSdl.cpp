/*
 * Shows composed frames in an SDL window, feeds the window's events back as phone keys, power
 * changes and quit requests, and plays WAV files. CreateSdlPresenter hands out a presenter only
 * after Open has made the window, renderer and texture. Present then copies each frame through the
 * texture to the window, while Pump drains the waiting events. The sound functions stand outside
 * the class and share the audio device with it through file-level variables.
 */
#include "platform/ui/Presenter.h"

#include "platform/device/Power.h"
#include "platform/ui/Activation.h"
#include "platform/ui/Input.h"
#include "platform/ui/Quit.h"
#include "platform/ui/Window.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace ui {

namespace {

// How often the idle message loop looks at the window's events.
constexpr int kPumpIntervalMs = 15;

// Guards the device identifier, where 0 means that no device is open. The ready flag is atomic
// because PlayWaveFile reads it without the lock.
std::mutex s_mutexAudio;
SDL_AudioDeviceID s_nAudioDevice = 0;
std::atomic<bool> s_bAudioReady{false};

// Returns 0 for a key the phone does not have; Pump then injects nothing.
UINT KeyFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_F1: return VK_TSOFT1;
    case SDLK_F2: return VK_TSOFT2;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE: return VK_TBACK;
    default: return 0;
    }
}

class CSdlPresenter : public IPresenter {
public:
    // A failure may return halfway: the destructor releases just what was reached, going by the
    // two flags and the null pointers.
    bool Open(int nScale) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        m_bVideo = true;
        m_pWindow = SDL_CreateWindow("moxel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth() * nScale,
                                     ScreenHeight() * nScale, 0);
        if (!m_pWindow) return false;
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, 0);
        if (!m_pRenderer) return false;
        m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, ScreenWidth(),
                                       ScreenHeight());
        if (!m_pTexture) return false;
        // Audio is optional: without it the window still opens, and PlayWaveFile returns false.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            m_bAudio = true;
            s_bAudioReady = true;
        }
        return true;
    }

    ~CSdlPresenter() override {
        if (m_bAudio) {
            // Cleared before the device is closed, so that calls to PlayWaveFile from here on
            // return at once.
            s_bAudioReady = false;
            std::lock_guard lock(s_mutexAudio);
            if (s_nAudioDevice) SDL_CloseAudioDevice(s_nAudioDevice);
            s_nAudioDevice = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // The texture belongs to the renderer and the renderer to the window, so they are
        // destroyed in that order.
        if (m_pTexture) SDL_DestroyTexture(m_pTexture);
        if (m_pRenderer) SDL_DestroyRenderer(m_pRenderer);
        if (m_pWindow) SDL_DestroyWindow(m_pWindow);
        if (m_bVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    void Present(const CScreenFrame& frame) override {
        // The texture has the screen's size, so a frame of another size, or one without pixels, is
        // skipped.
        if (frame.m_nWidth != ScreenWidth() || frame.m_nHeight != ScreenHeight() || frame.m_vRgb.empty()) return;
        // The last argument is the length of a row in bytes, at three bytes a pixel: 240 pixels
        // make 720.
        SDL_UpdateTexture(m_pTexture, nullptr, frame.m_vRgb.data(), frame.m_nWidth * 3);
        SDL_RenderClear(m_pRenderer);
        SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, nullptr);
        SDL_RenderPresent(m_pRenderer);
    }

    void Pump() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                // Only asks the program to end; the window stays until the presenter is destroyed.
                RequestQuit();
            } else if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                // A key pressed in this window means the user is back with it.
                if (OtherProgramInFront()) SetOtherProgramInFront(false);
                if (UINT uVk = KeyFor(event.key.keysym.sym)) InjectKey(uVk);
            } else if (event.type == SDL_WINDOWEVENT) {
                HandleWindowEvent(event.window.event);
            }
        }
    }

    // A minimised window is the phone with its screen off: the device's power
    // goes off, and on again when the window comes back. Coming back into the
    // window after another program (a browser it started) brings it in front.
    static void HandleWindowEvent(Uint8 nEvent) {
        if (nEvent == SDL_WINDOWEVENT_EXPOSED) MarkScreenDirty();
        if (nEvent == SDL_WINDOWEVENT_MINIMIZED) SimulatePowerTransition(false);
        if (nEvent == SDL_WINDOWEVENT_RESTORED) SimulatePowerTransition(true);
        if (nEvent == SDL_WINDOWEVENT_FOCUS_GAINED && OtherProgramInFront()) SetOtherProgramInFront(false);
    }

    int PumpIntervalMs() const override { return kPumpIntervalMs; }

    void BringToFront() override { SDL_RaiseWindow(m_pWindow); }

private:
    SDL_Window* m_pWindow = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pTexture = nullptr;
    bool m_bVideo = false;
    bool m_bAudio = false;
};

}  // namespace

std::unique_ptr<IPresenter> CreateSdlPresenter(int nScale) {
    auto p = std::make_unique<CSdlPresenter>();
    // A scale below 1 is raised to 1. When Open fails, p is destroyed on return, which cleans up
    // whatever was opened.
    if (!p->Open(nScale < 1 ? 1 : nScale)) return nullptr;
    return p;
}

bool PlayWaveFile(const std::string& strPath) {
    if (!s_bAudioReady) return false;
    SDL_AudioSpec format;
    Uint8* pData = nullptr;
    Uint32 nLength = 0;
    // The file is loaded before the lock is taken, so a file that cannot be read leaves the
    // current sound playing.
    if (!SDL_LoadWAV(strPath.c_str(), &format, &pData, &nLength)) return false;
    std::lock_guard lock(s_mutexAudio);
    // One sound at a time: a new one replaces what is still playing.
    if (s_nAudioDevice) SDL_CloseAudioDevice(s_nAudioDevice);
    // The device is opened with the file's own format, so the samples can be queued as loaded.
    s_nAudioDevice = SDL_OpenAudioDevice(nullptr, 0, &format, nullptr, 0);
    bool bOk = s_nAudioDevice != 0 && SDL_QueueAudio(s_nAudioDevice, pData, nLength) == 0;
    // SDL opens a device paused; playback starts here, once the data is queued.
    if (bOk) SDL_PauseAudioDevice(s_nAudioDevice, 0);
    // SDL_QueueAudio has made its own copy, so the buffer can go while the sound still plays.
    SDL_FreeWAV(pData);
    return bOk;
}

}  // namespace ui

namespace ui {

// Closing the device also drops what is still queued. With no device open this does nothing.
void StopWaveFile() {
    std::lock_guard lock(s_mutexAudio);
    if (s_nAudioDevice) SDL_CloseAudioDevice(s_nAudioDevice);
    s_nAudioDevice = 0;
}

}  // namespace ui
