/*
 * Turns code addresses into module handles and module handles into file paths, with the dynamic
 * loader as the source of both. A handle is the load address that dladdr reports; the way back
 * walks the loaded objects until one has that address. The null handle skips the walk and reads
 * the program's own link under /proc. The path is then widened to UTF-16 and copied out.
 */
#include "platform/kernel/Module.h"

#include "base/Utf.h"
#include "platform/kernel/Kernel.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct CModuleSearch {
    std::uintptr_t m_nBase;
    std::string m_strPath;
    bool m_bFound = false;
};

int MatchModule(dl_phdr_info* pInfo, size_t /*cbInfo*/, void* pData) {
    auto* pSearch = static_cast<CModuleSearch*>(pData);
    // The loader lists the main program with an empty name, so it is passed over here and reached
    // through the null handle. Returning 0 continues the walk; 1 ends it.
    if (pInfo->dlpi_addr != pSearch->m_nBase || pInfo->dlpi_name == nullptr || pInfo->dlpi_name[0] == '\0') return 0;
    pSearch->m_strPath = pInfo->dlpi_name;
    pSearch->m_bFound = true;
    return 1;
}

bool ProgramPath(std::string* pPath) {
    char szPath[PATH_MAX];
    ssize_t nLength = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (nLength <= 0) return false;
    // readlink writes no terminator, so the length it returned bounds the string.
    pPath->assign(szPath, static_cast<std::size_t>(nLength));
    return true;
}

bool ModulePath(HMODULE hModule, std::string* pPath) {
    if (hModule == nullptr) return ProgramPath(pPath);
    CModuleSearch search{reinterpret_cast<std::uintptr_t>(hModule), {}};
    dl_iterate_phdr(MatchModule, &search);
    if (!search.m_bFound) return false;
    // Libraries loaded by a relative name are reported as given: make the path whole.
    char szReal[PATH_MAX];
    if (realpath(search.m_strPath.c_str(), szReal) != nullptr) search.m_strPath = szReal;
    *pPath = search.m_strPath;
    return true;
}

}  // namespace

HMODULE ModuleOfAddress(const void* pAddress) {
    Dl_info info{};
    if (pAddress == nullptr || dladdr(pAddress, &info) == 0) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR pszFileName, DWORD nSize) {
    std::string strPath;
    if (!ModulePath(hModule, &strPath)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::u16string strWide = Utf8ToUtf16Lossy(strPath);
    if (pszFileName == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a place too, so an exact fit is cut: a path of 10 units with nSize 10
    // yields 9 units and returns 10, while nSize 11 takes it whole and also returns 10.
    if (strWide.size() >= nSize) {
        strWide.copy(pszFileName, nSize - 1);
        pszFileName[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    strWide.copy(pszFileName, strWide.size());
    pszFileName[strWide.size()] = 0;
    return static_cast<DWORD>(strWide.size());
}
