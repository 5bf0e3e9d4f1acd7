/*
 * Finds class objects and creates objects through them. CoCreateInstance gets a factory from
 * CoGetClassObject, which tries the built-in table and then goes from the registry's path to a
 * loaded library and its DllGetClassObject. The tables and the process-wide initialisation count
 * share one state behind one mutex, while a second count per thread decides whether that thread
 * may ask for class objects. When the process count returns to zero, CoUninitialize lets go of the
 * libraries that agree to be unloaded.
 */
#include "platform/com/Com.h"

#include "base/Assert.h"
#include "base/Utf.h"
#include "platform/com/Guid.h"
#include "platform/kernel/Kernel.h"
#include "platform/registry/Registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Every call a server library may import from the program (ServerImports.cpp).
extern const void* const g_pServerImports[];

namespace {

// The class object of a built-in class: one per class, living as long as the
// program, so its count means nothing.
class CBuiltinFactory final : public IClassFactory {
public:
    explicit CBuiltinFactory(PFNCREATEBUILTIN pfnCreate) : m_pfnCreate(pfnCreate) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed answers that never reach zero: the table entry owns the factory, and no caller's
    // Release can end it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // An aggregate hands out only its inner unknown to its outer object.
        if (pOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        return m_pfnCreate(pOuter, riid, ppv);
    }
    HRESULT LockServer(BOOL /*bLock*/) override { return S_OK; }

private:
    PFNCREATEBUILTIN m_pfnCreate;
};

struct CBuiltinClass {
    CLSID m_clsid;
    // Held by pointer so that the factory keeps its address when the table grows; callers may
    // still hold interfaces to it.
    std::unique_ptr<CBuiltinFactory> m_pFactory;
};

struct CServerLibrary {
    std::string m_strPath;
    void* m_hLibrary = nullptr;
    PFNDLLGETCLASSOBJECT m_pfnGetClassObject = nullptr;
    // May be null, since the export is optional. Such a library is never unloaded.
    PFNDLLCANUNLOADNOW m_pfnCanUnloadNow = nullptr;
};

struct CComState {
    // Recursive: a server's DllGetClassObject may itself create objects.
    std::recursive_mutex m_mutex;
    std::vector<CBuiltinClass> m_vBuiltins;
    // Entries are stored by value, so a pointer to one lasts only until the next load or unload
    // changes the vector.
    std::vector<CServerLibrary> m_vLibraries;
    int m_nInitialisations = 0;
};

CComState& State() {
    // Built on first use, so classes can be registered from static initialisers in any order. It
    // is never deleted, so destructors that run at exit can still call in.
    static CComState* s_pState = new CComState;
    return *s_pState;
}

// Counts this thread's own calls, so one thread's initialisation does not admit another.
thread_local int t_nInitialisations = 0;

// Longest library path read from the registry, in characters.
constexpr DWORD kMaxServerPath = 4096;

// The caller must hold the state's mutex, here and in LoadServer.
CBuiltinFactory* FindBuiltin(REFCLSID rclsid) {
    for (CBuiltinClass& entry : State().m_vBuiltins)
        if (entry.m_clsid == rclsid) return entry.m_pFactory.get();
    return nullptr;
}

// The InprocServer32 library of a registered class, as a host path.
HRESULT FindServerPath(REFCLSID rclsid, std::string* pPath) {
    std::u16string strKey = u"CLSID\\" + GuidString(rclsid) + u"\\InprocServer32";
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
    std::vector<BYTE> vData(kMaxServerPath * sizeof(WCHAR));
    DWORD dwType = 0;
    DWORD cbData = static_cast<DWORD>(vData.size());
    // The buffer holds 8192 bytes. A longer value makes the query fail, and the class then counts
    // as not registered.
    LONG nResult = RegQueryValueExW(hKey, nullptr, nullptr, &dwType, vData.data(), &cbData);
    RegCloseKey(hKey);
    if (nResult != ERROR_SUCCESS || dwType != REG_SZ) return REGDB_E_CLASSNOTREG;
    std::u16string strPath;
    // Joins byte pairs with the low byte first: 2F 00 becomes "/". The bound skips an odd last
    // byte, and the loop ends at the first zero or at the end of the data, so a value without a
    // terminator is read as well.
    for (DWORD i = 0; i + 1 < cbData; i += 2) {
        char16_t ch = static_cast<char16_t>(vData[i] | (vData[i + 1] << 8));
        if (ch == 0) break;
        strPath += ch;
    }
    if (strPath.empty()) return REGDB_E_CLASSNOTREG;
    *pPath = Utf16ToUtf8Lossy(strPath);
    return S_OK;
}

// Finds a library by its exact path text or loads and records it. The pointer returned leads into
// the vector, so it has to be used before the mutex is released.
HRESULT LoadServer(const std::string& strPath, CServerLibrary** ppLibrary) {
    CComState& state = State();
    for (CServerLibrary& library : state.m_vLibraries)
        if (library.m_strPath == strPath) {
            *ppLibrary = &library;
            return S_OK;
        }
    // RTLD_NOW makes an unresolved call fail here, where it can be reported, and not later in the
    // middle of a call. RTLD_LOCAL keeps one server's symbols from serving another, since all of
    // them export the same names.
    void* hLibrary = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLibrary == nullptr) {
        // A missing library is an installation fault, an unresolved call a
        // build fault: either way the person at the terminal needs the reason.
        std::fprintf(stderr, "moxel: cannot load the COM server %s: %s\n", strPath.c_str(), dlerror());
        return CO_E_DLLNOTFOUND;
    }
    CServerLibrary library;
    library.m_strPath = strPath;
    library.m_hLibrary = hLibrary;
    library.m_pfnGetClassObject = reinterpret_cast<PFNDLLGETCLASSOBJECT>(dlsym(hLibrary, "DllGetClassObject"));
    library.m_pfnCanUnloadNow = reinterpret_cast<PFNDLLCANUNLOADNOW>(dlsym(hLibrary, "DllCanUnloadNow"));
    if (library.m_pfnGetClassObject == nullptr) {
        std::fprintf(stderr, "moxel: the COM server %s has no DllGetClassObject\n", strPath.c_str());
        // Nothing has been recorded yet, so the handle must be closed here or it would be lost.
        dlclose(hLibrary);
        return CO_E_ERRORINDLL;
    }
    state.m_vLibraries.push_back(library);
    *ppLibrary = &state.m_vLibraries.back();
    return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID /*pReserved*/, DWORD /*dwCoInit*/) {
    // Referring to the import table keeps it, and every call it names, linked
    // into each program that uses COM.
    ASSERT(g_pServerImports[0] != nullptr);
    std::lock_guard lock(State().m_mutex);
    ++State().m_nInitialisations;
    // The old value decides: the first call finds 0 and returns S_OK, the second finds 1 and
    // returns S_FALSE. Both have counted and both need a CoUninitialize.
    return t_nInitialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    bool bLast = false;
    {
        std::lock_guard lock(State().m_mutex);
        ASSERT(t_nInitialisations > 0);
        // A call without a matching initialisation leaves both counts as they were.
        if (t_nInitialisations <= 0) return;
        --t_nInitialisations;
        bLast = --State().m_nInitialisations == 0;
    }
    // Whether this was the last call is decided under the lock, but the unloading starts after it
    // is released and takes the lock itself.
    if (bLast) CoFreeUnusedLibraries();
}

BOOL CoRegisterBuiltinClass(REFCLSID rclsid, PFNCREATEBUILTIN pfnCreate) {
    if (pfnCreate == nullptr) return FALSE;
    CComState& state = State();
    std::lock_guard lock(state.m_mutex);
    if (FindBuiltin(rclsid) != nullptr) return FALSE;
    state.m_vBuiltins.push_back({rclsid, std::make_unique<CBuiltinFactory>(pfnCreate)});
    return TRUE;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID /*pServerInfo*/, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (t_nInitialisations == 0) return CO_E_NOTINITIALIZED;
    // CLSCTX_INPROC covers two bits. With the handler bit alone a built-in class can still be
    // found, but the check after the table lookup stops the search before the registry.
    if ((dwClsContext & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
    CComState& state = State();
    std::lock_guard lock(state.m_mutex);
    if (CBuiltinFactory* pFactory = FindBuiltin(rclsid)) return pFactory->QueryInterface(riid, ppv);
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    std::string strPath;
    HRESULT hr = FindServerPath(rclsid, &strPath);
    if (FAILED(hr)) return hr;
    CServerLibrary* pLibrary = nullptr;
    hr = LoadServer(strPath, &pLibrary);
    if (FAILED(hr)) return hr;
    // Called with the mutex held, which keeps the library from being unloaded by another thread
    // meanwhile.
    return pLibrary->m_pfnGetClassObject(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* pFactory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (FAILED(hr)) return hr;
    hr = pFactory->CreateInstance(pOuter, riid, ppv);
    // The factory was needed for this one call, so its reference is given back whether or not the
    // creation succeeded.
    pFactory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    CComState& state = State();
    std::lock_guard lock(state.m_mutex);
    for (auto it = state.m_vLibraries.begin(); it != state.m_vLibraries.end();) {
        if (it->m_pfnCanUnloadNow != nullptr && it->m_pfnCanUnloadNow() == S_OK) {
            dlclose(it->m_hLibrary);
            // erase already yields the next entry, so the iterator advances only in the other
            // branch.
            it = state.m_vLibraries.erase(it);
        } else {
            ++it;
        }
    }
}

// A request for zero bytes gets one byte, so a null result always means that the allocation
// failed.
LPVOID CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }
