/*
 * Prepares the device root in separate steps: two folders, the settings key, the sound and the COM
 * server. RunInstall checks first that there is a root and that the registry can be opened, and
 * stops before making anything if not. After that a failing step does not stop the next ones; it
 * only turns the overall result to false. The folder, key and sound steps tell "created" from
 * "kept" on pOut, and failures are explained on pErrors.
 */
#include "tools/install/Install.h"

#include "base/Utf.h"
#include "platform/com/Com.h"
#include "platform/fs/DeviceFs.h"
#include "platform/kernel/Module.h"
#include "platform/registry/Registry.h"
#include "tools/install/BeepWav.h"

#include <dlfcn.h>

#include <system_error>
#include <vector>

namespace {

constexpr char16_t s_szFolder[] = u"Program Files\\Moxel";
// Where the device keeps the user's files; "Сохр. в файл" proposes it.
constexpr char16_t s_szDocuments[] = u"My Documents";
constexpr char16_t s_szSettingsKey[] = u"Software\\Apps\\Moxel";
constexpr char16_t s_szSound[] = u"Windows\\msgbox.wav";

// The error_code overload keeps a failing lookup from throwing; such a path counts as not there.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The folder is passed twice: pszFolder in UTF-16 for the device calls and pszName as narrow text
// for the message.
bool InstallFolder(const char16_t* pszFolder, const char* pszName, std::FILE* pOut, std::FILE* pErrors) {
    std::filesystem::path host;
    if (!DevicePathToHost(std::u16string_view(pszFolder), &host)) return false;
    std::error_code error;
    // Asked before the folder is made, since afterwards it exists either way and the message could
    // not tell "kept" from "created".
    bool bExisted = std::filesystem::is_directory(host, error);
    if (!CreateDeviceFolder(pszFolder)) {
        std::fprintf(pErrors, "moxel-install: cannot create the folder %s\n", host.c_str());
        return false;
    }
    std::fprintf(pOut, "%s folder \"%s\" (%s)\n", bExisted ? "kept" : "created", pszName, host.c_str());
    return true;
}

// What a failed registry call means for the user; the registry has told why on
// standard error already.
const char* RegistryErrorText(LONG nResult) {
    switch (nResult) {
        case ERROR_BADDB: return "the registry file is damaged";
        case ERROR_CANTREAD: return "the registry file cannot be read";
        case ERROR_CANTWRITE: return "the registry file cannot be written";
        default: return "the registry refused it";
    }
}

// Nothing is installed while the registry cannot be used: the folder and the
// sound without the key would leave a half installation behind.
bool CheckRegistry(std::FILE* pErrors) {
    HKEY hKey = nullptr;
    // A null subkey opens HKEY_LOCAL_MACHINE itself, so this tests whether the registry is usable
    // without creating the settings key.
    const LONG nResult = RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &hKey);
    if (nResult == ERROR_SUCCESS) {
        RegCloseKey(hKey);
        return true;
    }
    std::fprintf(pErrors,
                 "moxel-install: cannot create the registry key \"Software\\Apps\\Moxel\": %s (error %d); nothing "
                 "is installed\n",
                 RegistryErrorText(nResult), static_cast<int>(nResult));
    return false;
}

bool InstallSettingsKey(std::FILE* pOut, std::FILE* pErrors) {
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    // One call covers both cases: it opens a key that exists and creates one that does not, and
    // dwDisposition says which it was. No value is written, so existing settings stay.
    LONG nResult = RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_szSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, &hKey, &dwDisposition);
    if (nResult != ERROR_SUCCESS) {
        std::fprintf(pErrors, "moxel-install: cannot create the registry key \"Software\\Apps\\Moxel\": %s (error %d)\n",
                     RegistryErrorText(nResult), static_cast<int>(nResult));
        return false;
    }
    RegCloseKey(hKey);
    std::fprintf(pOut, "%s registry key HKEY_LOCAL_MACHINE\\Software\\Apps\\Moxel\n",
                 dwDisposition == REG_CREATED_NEW_KEY ? "created" : "kept");
    return true;
}

bool InstallSound(std::FILE* pOut, std::FILE* pErrors) {
    std::filesystem::path host;
    if (!DevicePathToHost(std::u16string_view(s_szSound), &host)) return false;
    // Whatever is at that path counts, without a look at its content, so a sound the user has put
    // there is kept.
    if (Exists(host)) {
        std::fprintf(pOut, "kept sound \"Windows\\msgbox.wav\"\n");
        return true;
    }
    if (!WriteHostFileAtomically(host, MakeBeepWav())) {
        std::fprintf(pErrors, "moxel-install: cannot write %s\n", host.c_str());
        return false;
    }
    std::fprintf(pOut, "created sound \"Windows\\msgbox.wav\" (%s)\n", host.c_str());
    return true;
}

// Where the motion-filter library is: installed beside the programs' lib
// folder, or in the build tree this program was built in.
std::vector<std::filesystem::path> ServerCandidates(const char* pszLibrary) {
    std::vector<std::filesystem::path> vCandidates;
    WCHAR szSelf[4096];
    DWORD nLength = GetModuleFileNameW(nullptr, szSelf, 4096);
    // 0 means the call failed, and a length equal to the buffer size means the path was cut off;
    // neither gives a usable folder.
    if (nLength > 0 && nLength < 4096) {
        std::filesystem::path self(Utf16ToUtf8Lossy(std::u16string(szSelf, nLength)));
        // Going up twice drops the program's name and its folder: /usr/bin/moxel-install leads to
        // /usr/lib/moxel/libkinemeter.so.
        vCandidates.push_back(self.parent_path().parent_path() / "lib" / "moxel" / pszLibrary);
    }
#ifdef MOXEL_KINEMETER_BUILD_PATH
    // Comes after the installed place, so an installed library wins over the build tree's.
    vCandidates.emplace_back(MOXEL_KINEMETER_BUILD_PATH);
#endif
    return vCandidates;
}

// Loads one server library and calls its DllRegisterServer, as the device's
// regsvr does. Registering again writes the same values, so the registry
// stays as it is.
bool RegisterServer(const std::filesystem::path& library, std::FILE* pOut, std::FILE* pErrors) {
    // RTLD_NOW resolves the symbols at load time, so a missing one is reported here through
    // dlerror instead of failing during registration.
    void* hLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLibrary == nullptr) {
        std::fprintf(pErrors, "moxel-install: cannot load %s: %s\n", library.c_str(), dlerror());
        return false;
    }
    auto pfnRegister = reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(hLibrary, "DllRegisterServer"));
    // A library without the entry point gets a failure code here and so takes the same error path
    // as a failed registration.
    HRESULT hr = pfnRegister != nullptr ? pfnRegister() : E_NOINTERFACE;
    dlclose(hLibrary);
    if (FAILED(hr)) {
        std::fprintf(pErrors, "moxel-install: %s: DllRegisterServer failed (0x%08X)\n", library.c_str(),
                     static_cast<unsigned>(hr));
        return false;
    }
    std::fprintf(pOut, "registered COM server %s\n", library.c_str());
    return true;
}

// The in-process COM servers that the installation registers: the motion
// filter of the capture graph.
bool RegisterComServers(std::FILE* pOut, std::FILE* pErrors) {
    std::error_code error;
    // The first candidate that is a regular file decides: if its registration fails, the next one
    // is not tried.
    for (const std::filesystem::path& candidate : ServerCandidates("libkinemeter.so"))
        if (std::filesystem::is_regular_file(candidate, error)) return RegisterServer(candidate, pOut, pErrors);
    std::fprintf(pErrors, "moxel-install: libkinemeter.so is not installed beside this program\n");
    return false;
}

} // namespace

bool RunInstall(std::FILE* pOut, std::FILE* pErrors) {
    std::filesystem::path root;
    if (!GetDeviceRoot(&root)) {
        std::fprintf(pErrors, "moxel-install: no device root: set MOXEL_DEVICE_ROOT or HOME\n");
        return false;
    }
    std::fprintf(pOut, "device root %s\n", root.c_str());
    // Has to come before the first step that creates something, or a damaged registry would still
    // leave folders and a sound behind.
    if (!CheckRegistry(pErrors)) return false;
    bool bOk = InstallFolder(s_szFolder, "Program Files\\Moxel", pOut, pErrors);
    // The call stands left of && so that it runs even when an earlier step has failed; with bOk
    // first it would be skipped.
    bOk = InstallFolder(s_szDocuments, "My Documents", pOut, pErrors) && bOk;
    bOk = InstallSettingsKey(pOut, pErrors) && bOk;
    bOk = InstallSound(pOut, pErrors) && bOk;
    bOk = RegisterComServers(pOut, pErrors) && bOk;
    return bOk;
}
