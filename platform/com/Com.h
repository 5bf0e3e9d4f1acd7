#pragma once
// The component object model of the device: interfaces, class objects and the
// creation of objects by class identifier.
//
// A class is found in two places, in this order: the table of built-in classes
// that platform modules register at start-up (the filter graph and its system
// filters), and the registry, where an in-process server has entered its
// library under HKEY_CLASSES_ROOT\CLSID\{class}\InprocServer32. Such a library
// is loaded once (dlopen), asked for its class object through its exported
// DllGetClassObject, and unloaded by CoFreeUnusedLibraries (or the last
// CoUninitialize of the process) once its DllCanUnloadNow says S_OK.
//
// A server library takes the platform's calls (kernel, registry, COM) from the
// program that loads it, so there is one handle table and one class table per
// process. Programs that link this module therefore export their symbols, and
// ServerImports.cpp keeps every call a server may import linked into them.
//
// Apartments are not modelled: every object may be called from any thread, as
// the threading model "Both" promises. A thread must still initialise COM
// (CoInitializeEx) before it creates objects, and undo it once for each
// successful call. Nothing here throws; results are HRESULTs.

#include "base/Types.h"

using REFGUID = const GUID&;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : public IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL bLock) = 0;
};

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline bool IsEqualGUID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;

constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);

// A Win32 error code as an HRESULT (facility 7).
constexpr HRESULT HRESULT_FROM_WIN32(LONG nError) {
    return nError <= 0 ? static_cast<HRESULT>(nError)
                       : static_cast<HRESULT>((static_cast<DWORD>(nError) & 0xFFFFu) | 0x80070000u);
}

// S_OK on the thread's first call, S_FALSE on every further one.
HRESULT CoInitializeEx(LPVOID pReserved, DWORD dwCoInit);
// Undoes one CoInitializeEx of this thread. The last one of the process also
// unloads every server library that can be unloaded.
void CoUninitialize();

// The class object of a class. dwClsContext must allow in-process servers.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pServerInfo, REFIID riid, LPVOID* ppv);
// A new object of the class: its class object's CreateInstance.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);
// Unloads the server libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The task allocator, which media types and other blocks handed between
// objects use. CoTaskMemFree(NULL) does nothing.
LPVOID CoTaskMemAlloc(std::size_t cb);
void CoTaskMemFree(LPVOID pv);

// ---- Built-in classes ----

// Makes a new object of a built-in class, aggregated in pOuter when it is not
// null, and answers riid on it.
using PFNCREATEBUILTIN = HRESULT (*)(IUnknown* pOuter, REFIID riid, void** ppv);

// Registers a built-in class; a class registered again keeps its first entry
// (FALSE). Platform modules call this while the program starts.
BOOL CoRegisterBuiltinClass(REFCLSID rclsid, PFNCREATEBUILTIN pfnCreate);

// ---- What a server library exports ----

using PFNDLLGETCLASSOBJECT = HRESULT (*)(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
using PFNDLLCANUNLOADNOW = HRESULT (*)();
using PFNDLLREGISTERSERVER = HRESULT (*)();
