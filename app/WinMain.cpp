// The program's entry point and message loop.

#include "app/Application.h"
#include "app/res/Resource.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Program.h"

int WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR /*pszCmdLine*/, int nCmdShow) {
    g_hInstance = hInstance;
    int nResult = 0;
    if (g_App.Init(hInstance, nCmdShow)) {
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT, whose wParam is the exit code given to
        // PostQuitMessage.
        while (GetMessageW(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        nResult = static_cast<int>(msg.wParam);
    }
    // Runs after a failed Init too; the result is then 0.
    g_App.EndRun();
    return nResult;
}

int main(int argc, char** argv) {
    // Init loads its strings and icon from these resources, so they are registered first.
    RegisterApplicationResources(ProgramInstance());
    return RunGuiProgram(argc, argv, WinMain);
}
