/*
 * Implements the COM server side of a filter library from a table of class templates.
 * ServerGetClassObject finds the entry for a class and wraps it in a CClassFactory, whose
 * CreateInstance calls the entry's creation function. ServerRegister walks the same table to write
 * or delete each class key and, for entries with setup data, creates the filter through COM so
 * that it enters or removes itself. ServerCanUnloadNow reports when no objects or locks remain.
 */
#include "platform/dshow/ClassFactory.h"

#include "platform/com/Guid.h"
#include "platform/dshow/Filter.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Module.h"
#include "platform/registry/Registry.h"

#include <new>
#include <string>

namespace {

// The longest library path the registration writes.
constexpr DWORD kModulePathChars = 260;

std::u16string ClassKey(REFCLSID rclsid) { return u"CLSID\\" + GuidString(rclsid); }

LONG SetString(HKEY hKey, LPCWSTR pszName, const std::u16string& strValue) {
    // REG_SZ data is measured in bytes including the terminator: "Both" gives (4 + 1) * 2 = 10.
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.c_str()),
                          static_cast<DWORD>((strValue.size() + 1) * sizeof(WCHAR)));
}

LONG CreateKeyWithDefault(HKEY hParent, const std::u16string& strKey, const std::u16string& strDefault, HKEY* phKey) {
    LONG nResult = RegCreateKeyExW(hParent, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, phKey, nullptr);
    if (nResult != ERROR_SUCCESS) return nResult;
    // A null value name writes the key's default value. If that fails the key is closed here, so
    // callers own *phKey only on success.
    nResult = SetString(*phKey, nullptr, strDefault);
    if (nResult != ERROR_SUCCESS) RegCloseKey(*phKey);
    return nResult;
}

HRESULT RegisterClassKey(const CFactoryTemplate& entry, const std::u16string& strPath) {
    HKEY hClass = nullptr;
    LONG nResult = CreateKeyWithDefault(HKEY_CLASSES_ROOT, ClassKey(*entry.m_ClsID), entry.m_Name, &hClass);
    if (nResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(nResult);
    HKEY hServer = nullptr;
    nResult = CreateKeyWithDefault(hClass, u"InprocServer32", strPath, &hServer);
    // The parent key is no longer needed once the subkey call returns, and closing it before the
    // test covers both outcomes.
    RegCloseKey(hClass);
    if (nResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(nResult);
    nResult = SetString(hServer, u"ThreadingModel", u"Both");
    RegCloseKey(hServer);
    // ERROR_SUCCESS maps to S_OK, so the last write's result can be returned directly.
    return HRESULT_FROM_WIN32(nResult);
}

// A class whose object does not offer the setup interface (or only inside an
// aggregate) has nothing to enter with the mapper.
bool IsSetupNotOffered(HRESULT hr) { return hr == E_NOINTERFACE || hr == VFW_E_NEED_OWNER; }

// Creates the filter through COM, as any client would, and enters or removes
// its setup data.
HRESULT SetupFilter(REFCLSID rclsid, bool bRegister) {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return hr;
    IAMovieSetup* pSetup = nullptr;
    hr = CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup));
    if (SUCCEEDED(hr)) {
        // Registering also starts with Unregister, so an earlier entry is removed before the new
        // one is written. If the removal fails, Register is not attempted.
        hr = pSetup->Unregister();
        if (bRegister && SUCCEEDED(hr)) hr = pSetup->Register();
        // The object has to go before CoFreeUnusedLibraries, because ServerCanUnloadNow answers
        // S_FALSE while objects exist.
        pSetup->Release();
    } else if (IsSetupNotOffered(hr)) {
        hr = S_OK;
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return hr;
}

HRESULT RegisterTemplate(const CFactoryTemplate& entry, const std::u16string& strPath) {
    // The class key comes first because SetupFilter creates the filter by its class identifier,
    // and COM finds the library through this key.
    HRESULT hr = RegisterClassKey(entry, strPath);
    if (FAILED(hr) || entry.m_pAMovieSetup_Filter == nullptr) return hr;
    return SetupFilter(*entry.m_ClsID, true);
}

HRESULT UnregisterTemplate(const CFactoryTemplate& entry) {
    if (entry.m_pAMovieSetup_Filter != nullptr) {
        // The reverse of registration: the filter must still be creatable to remove its setup
        // data, so the class key is deleted last. A failure here leaves the key in place.
        HRESULT hr = SetupFilter(*entry.m_ClsID, false);
        if (FAILED(hr)) return hr;
    }
    LONG nResult = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*entry.m_ClsID).c_str());
    // A key that is already gone counts as removed.
    if (nResult == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(nResult);
}

}  // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CUnknown("class factory", nullptr), m_pTemplate(pTemplate) {}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // An aggregating outer object must ask for IUnknown, since it needs the inner object's own
    // non-delegating one to control its lifetime.
    if (pOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* pObject = m_pTemplate->m_lpfnNew(pOuter, &hr);
    // A creation function that returns null without setting an error is reported as out of memory.
    if (pObject == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // Hold the object while it is asked, so a failed request frees it.
    pObject->NonDelegatingAddRef();
    // The non-delegating call reaches the new object itself; under aggregation the ordinary one
    // would go to the outer object. It is skipped if the constructor reported an error through hr,
    // and the release below then frees the object.
    if (SUCCEEDED(hr)) hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL bLock) {
    CUnknown::LockModule(bLock != FALSE);
    return S_OK;
}

HRESULT ServerGetClassObject(const CFactoryTemplate* pTemplates, int nTemplates, REFCLSID rclsid, REFIID riid,
                             void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The interface is tested before the class, so an unsupported riid gives E_NOINTERFACE even
    // for a class not in the table.
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    for (int i = 0; i < nTemplates; ++i) {
        if (!pTemplates[i].IsClassID(rclsid)) continue;
        // The factory keeps a pointer to the table entry, so the table must outlive every factory
        // made from it.
        CClassFactory* pFactory = new (std::nothrow) CClassFactory(&pTemplates[i]);
        if (pFactory == nullptr) return E_OUTOFMEMORY;
        pFactory->NonDelegatingAddRef();
        HRESULT hr = pFactory->NonDelegatingQueryInterface(riid, ppv);
        pFactory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Locks count as well as objects, so a client can keep the library loaded through LockServer while
// it holds no instance.
HRESULT ServerCanUnloadNow() { return CUnknown::ObjectCount() == 0 && CUnknown::LockCount() == 0 ? S_OK : S_FALSE; }

HRESULT ServerRegister(HMODULE hModule, const CFactoryTemplate* pTemplates, int nTemplates, bool bRegister) {
    WCHAR szPath[kModulePathChars];
    DWORD nLength = GetModuleFileNameW(hModule, szPath, kModulePathChars);
    // A result equal to the buffer size means the path was cut: 259 characters plus the terminator
    // is the most that fits. If no error code is set, ERROR_INSUFFICIENT_BUFFER stands in, so the
    // function cannot return success here.
    if (nLength == 0 || nLength >= kModulePathChars) {
        DWORD dwError = GetLastError();
        return HRESULT_FROM_WIN32(dwError != 0 ? static_cast<LONG>(dwError) : ERROR_INSUFFICIENT_BUFFER);
    }
    std::u16string strPath(szPath, nLength);
    for (int i = 0; i < nTemplates; ++i) {
        HRESULT hr = bRegister ? RegisterTemplate(pTemplates[i], strPath) : UnregisterTemplate(pTemplates[i]);
        // The first failure ends the walk; entries already handled are not rolled back.
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}
