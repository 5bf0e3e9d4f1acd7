// The program's entry point and message loop.

#include "app/Application.h"
#include "app/res/Resource.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Program.h"

CApplication g_App;

int WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPWSTR /*pszCmdLine*/, int nCmdShow) {
    g_hInstance = hInstance;
    if (!g_App.Init(hInstance, nCmdShow)) return 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int main(int argc, char** argv) {
    RegisterApplicationResources(ProgramInstance());
    return RunGuiProgram(argc, argv, WinMain);
}
