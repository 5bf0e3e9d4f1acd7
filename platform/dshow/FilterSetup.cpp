/*
 * Enters or removes one filter's setup data through a mapper created for this single call.
 */
#include "platform/dshow/FilterSetup.h"

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& setup, bool bRegister) {
    if (setup.clsID == nullptr) return E_POINTER;
    IFilterMapper2* pMapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(&pMapper));
    if (FAILED(hr)) return hr;
    if (bRegister) {
        REGFILTER2 filter{1, setup.dwMerit, setup.nPins, setup.lpPin};
        hr = pMapper->RegisterFilter(*setup.clsID, setup.strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &filter);
    } else {
        // Category and null instance name match those of the registering branch, so both reach the
        // same key.
        hr = pMapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID);
    }
    pMapper->Release();
    return hr;
}
