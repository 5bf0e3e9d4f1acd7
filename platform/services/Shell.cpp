/*
 * Starts a browser for an address and supplies the favourites path. ShellExecuteEx settles which
 * of its two strings is the address, StartBrowser spawns the process and leaves a background
 * thread to reap it, and then the installed hook is called. The hook pointer is the only state
 * kept here, and it is atomic so that it can be set from another thread.
 */
#include "platform/services/Shell.h"

#include "platform/fs/DeviceFs.h"
#include "platform/services/DeviceFiles.h"

#include <atomic>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

constexpr std::u16string_view kFavoritesFolder = u"\\Windows\\Favorites";

// Folds only A to Z by adding 0x20, so the result doesn't depend on the locale; other letters must
// match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t ca = a[i] >= u'A' && a[i] <= u'Z' ? static_cast<char16_t>(a[i] + 0x20) : a[i];
        const char16_t cb = b[i] >= u'A' && b[i] <= u'Z' ? static_cast<char16_t>(b[i] + 0x20) : b[i];
        if (ca != cb) return false;
    }
    return true;
}

// Starts the browser program with the address as its single argument and reaps
// it when it ends; returns its process id, or 0.
pid_t StartBrowser(const std::string& strAddress) {
    const char* pszBrowser = std::getenv("MOXEL_BROWSER");
    // An empty setting counts as unset. posix_spawnp searches PATH when the name has no slash.
    const std::string strProgram = pszBrowser != nullptr && *pszBrowser != '\0' ? pszBrowser : "xdg-open";
    // The spawn interface wants non-const pointers though it does not change the strings; both
    // strings outlive the call.
    char* apArgs[] = {const_cast<char*>(strProgram.c_str()), const_cast<char*>(strAddress.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, strProgram.c_str(), nullptr, nullptr, apArgs, environ) != 0) return 0;
    try {
        // Waiting happens on a detached thread because the browser may run for long, and without a
        // wait its ended process would remain as a zombie. The pid is captured by value, as this
        // function returns first.
        std::thread([pid] {
            int nStatus = 0;
            while (::waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the process stays unreaped until we exit; it still runs.
    }
    return pid;
}

std::atomic<ProgramStartedHook> s_pfnProgramStarted{nullptr};

}  // namespace

// Replaces the earlier hook; null turns the notification off.
void SetProgramStartedHook(ProgramStartedHook pfnHook) { s_pfnProgramStarted = pfnHook; }

BOOL ShellExecuteEx(SHELLEXECUTEINFO* pExecInfo) {
    if (pExecInfo == nullptr || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFO) || pExecInfo->lpFile == nullptr)
        return FALSE;
    // A null verb means the default action, which is treated like "open".
    if (pExecInfo->lpVerb != nullptr && !EqualsNoCase(pExecInfo->lpVerb, u"open")) return FALSE;
    const std::u16string_view file(pExecInfo->lpFile);
    const std::u16string_view parameters(pExecInfo->lpParameters != nullptr ? pExecInfo->lpParameters : u"");
    std::u16string_view address;
    // For the built-in browser the parameters are the address; any other file is taken as the
    // address itself and must come without parameters.
    if (EqualsNoCase(file, kBuiltInBrowser))
        address = parameters;
    else if (parameters.empty())
        address = file;
    else
        return FALSE;
    // The empty case covers the built-in browser started without parameters.
    if (address.empty() || address[0] == u'-') return FALSE;
    const pid_t pid = StartBrowser(ToHostText(address));
    if (pid == 0) return FALSE;
    // The token is the pid cast to a pointer, non-null because 0 was ruled out above. Without the
    // flag the field is cleared, so no old value stays behind.
    pExecInfo->hProcess = (pExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) != 0
                              ? reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid))
                              : nullptr;
    // Loading once into a local ensures that the pointer tested is the pointer called.
    if (ProgramStartedHook pfnHook = s_pfnProgramStarted.load()) pfnHook();
    return TRUE;
}

BOOL SHGetSpecialFolderPath(HWND /*hwndOwner*/, LPWSTR lpszPath, int nFolder, BOOL /*fCreate*/) {
    if (lpszPath == nullptr || nFolder != CSIDL_FAVORITES) return FALSE;
    if (!CreateDeviceFolder(kFavoritesFolder)) return FALSE;
    // copy adds no terminator, hence the next line; the buffer needs 19 units, 18 for the path and
    // one for the zero.
    kFavoritesFolder.copy(lpszPath, kFavoritesFolder.size());
    lpszPath[kFavoritesFolder.size()] = u'\0';
    return TRUE;
}
