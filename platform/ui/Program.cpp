#include "platform/ui/Program.h"

#include "platform/device/Sound.h"
#include "platform/services/Shell.h"
#include "platform/ui/Automation.h"
#include "platform/ui/InstanceLink.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Quit.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The screen scale of the desktop window: phone pixels are small on a desktop.
constexpr int kDesktopScale = 2;
constexpr int kExitScriptFailed = 1;
constexpr int kExitUsage = 2;
// How long the program may take to end after the script has ended it.
constexpr int kQuitWaitMs = 15000;

struct COptions {
    bool m_bHeadless = false;
    std::string m_strScript;
    std::string m_strScreen;
    std::string m_strCommandLine;
    bool m_bInteractive = false;
};

bool ParseSize(const std::string& str, int& nWidth, int& nHeight) {
    unsigned w = 0, h = 0;
    char cExtra = 0;
    if (std::sscanf(str.c_str(), "%ux%u%c", &w, &h, &cExtra) != 2) return false;
    nWidth = static_cast<int>(w);
    nHeight = static_cast<int>(h);
    return w < 100000 && h < 100000;
}

bool ParseOptions(int argc, char** argv, COptions& options) {
    if (const char* psz = std::getenv("MOXEL_SCREEN"); psz && *psz) options.m_strScreen = psz;
    for (int i = 1; i < argc; ++i) {
        std::string str = argv[i];
        if (str == "--headless") {
            options.m_bHeadless = true;
        } else if (str == "--script" || str == "--screen") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", str.c_str());
                return false;
            }
            (str == "--script" ? options.m_strScript : options.m_strScreen) = argv[++i];
        } else {
            if (!options.m_strCommandLine.empty()) options.m_strCommandLine += ' ';
            options.m_strCommandLine += str;
        }
    }
    int w = 0, h = 0;
    if (!options.m_strScreen.empty() && (!ParseSize(options.m_strScreen, w, h) || !ui::SetScreenSize(w, h))) {
        std::fprintf(stderr, "the screen size must be WIDTHxHEIGHT, each 64 to 4096: %s\n",
                     options.m_strScreen.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<ui::IPresenter> ChoosePresenter(bool bHeadless, bool& bDesktop) {
    bool bDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    bDesktop = false;
    if (!bHeadless && bDisplay)
        if (auto p = ui::CreateSdlPresenter(kDesktopScale)) {
            bDesktop = true;
            return p;
        }
    return ui::CreateHeadlessPresenter();
}

}  // namespace

HINSTANCE ProgramInstance() {
    // Any distinct value serves: resources are looked up by it.
    return reinterpret_cast<HINSTANCE>(std::uintptr_t(0x10000));
}

int RunGuiProgram(int argc, char** argv, WINMAINPROC pfnWinMain) {
    COptions options;
    if (!ParseOptions(argc, argv, options)) return kExitUsage;
    ui::CAutomationScript script;
    bool bScript = !options.m_strScript.empty();
    if (bScript) {
        std::string strError;
        if (!script.Load(options.m_strScript, strError)) {
            std::fprintf(stderr, "%s\n", strError.c_str());
            return kExitUsage;
        }
    }
    bool bDesktop = false;
    std::unique_ptr<ui::IPresenter> pPresenter = ChoosePresenter(options.m_bHeadless, bDesktop);
    options.m_bInteractive = !bDesktop && isatty(STDIN_FILENO);
    // Sounds are heard through the desktop window's audio; headless they are
    // told on standard output, as the screen's texts are.
    if (bDesktop)
        SetSoundPlayer([](const CPlayedSound& sound, const std::filesystem::path& pathHost) {
            if (sound.m_strSound.empty()) {
                ui::StopWaveFile();
                return true;
            }
            return !pathHost.empty() && ui::PlayWaveFile(pathHost.string());
        });
    else
        SetSoundPlayer([](const CPlayedSound& sound, const std::filesystem::path& pathHost) {
            if (sound.m_strSound.empty()) return true;
            std::error_code error;
            bool bFound = !pathHost.empty() && std::filesystem::exists(pathHost, error);
            std::printf("[sound] %s%s\n", ui::ToU8(sound.m_strSound).c_str(), bFound ? "" : " (no such file)");
            std::fflush(stdout);
            return bFound;
        });
    ui::SetPresenter(pPresenter.get());
    ui::EnableInstancePublishing(true);
    // A browser that the program starts comes in front of it, as on the device:
    // at once when the screen's thread started it, so that nothing the program
    // does next still finds its own window in front.
    SetProgramStartedHook([] {
        if (ui::ScreenThread() == std::this_thread::get_id())
            SetOtherProgramInFront(true);
        else
            ui::RunOnScreenThread([] { SetOtherProgramInFront(true); });
    });

    bool bScriptOk = true;
    std::thread threadScript;
    if (bScript) threadScript = std::thread([&] {
        bScriptOk = script.Run();
        // Whatever the script left running ends now, as "quit" would end it.
        if (script.ProgramEnded()) return;
        RequestQuit();
        if (!script.WaitProgramEnd(kQuitWaitMs)) {
            // A program that will not end must not hang whoever runs the script.
            std::fprintf(stderr, "the program did not end after the script\n");
            std::fflush(nullptr);
            std::_Exit(kExitScriptFailed);
        }
    });

    // Headless at a terminal, a person types the script's commands instead.
    std::thread threadTerminal;
    if (!bScript && options.m_bInteractive) threadTerminal = std::thread([&] { script.RunInteractive(STDIN_FILENO); });

    std::u16string strCommandLine = ui::ToU16(options.m_strCommandLine);
    int nResult = pfnWinMain(ProgramInstance(), nullptr, strCommandLine.data(), SW_SHOW);

    script.NotifyProgramEnded();
    if (threadScript.joinable()) threadScript.join();
    if (threadTerminal.joinable()) threadTerminal.join();
    SetProgramStartedHook(nullptr);
    ui::StopInstanceLink();
    SetSoundPlayer(nullptr);
    ui::SetPresenter(nullptr);
    pPresenter.reset();
    if (bScript) return bScriptOk && nResult == 0 ? 0 : kExitScriptFailed;
    return nResult;
}
