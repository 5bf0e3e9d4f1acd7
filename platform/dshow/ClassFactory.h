#pragma once
// What a filter library of the kit needs to be an in-process COM server: its
// table of class templates, the class factory made from one, and the bodies
// of the four exports (DllGetClassObject, DllCanUnloadNow, DllRegisterServer,
// DllUnregisterServer) for a table.
//
// The library defines its templates and writes each export as one call of
// the function here with its table, so that the kit keeps no table of its own.

#include "platform/com/Unknown.h"
#include "platform/dshow/FilterSetup.h"

using LPFNNewCOMObject = CUnknown* (*)(IUnknown* pOuter, HRESULT* phr);
using LPFNInitRoutine = void (*)(BOOL bLoading, const CLSID* pClsid);

struct CFactoryTemplate {
    LPCWSTR m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    bool IsClassID(REFCLSID rclsid) const { return *m_ClsID == rclsid; }
};

// The class object of one template.
class CClassFactory : public CUnknown, public IClassFactory {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // An aggregated object may be asked for IID_IUnknown only.
    HRESULT CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL bLock) override;

private:
    const CFactoryTemplate* m_pTemplate;
};

HRESULT ServerGetClassObject(const CFactoryTemplate* pTemplates, int nTemplates, REFCLSID rclsid, REFIID riid,
                             void** ppv);
// S_FALSE while objects of the module or server locks exist, else S_OK.
HRESULT ServerCanUnloadNow();
// Registers (or removes) each template's class under HKEY_CLASSES_ROOT and,
// for a template with setup data, its filter with the filter mapper.
// hModule is the library's own module handle.
HRESULT ServerRegister(HMODULE hModule, const CFactoryTemplate* pTemplates, int nTemplates, bool bRegister);
