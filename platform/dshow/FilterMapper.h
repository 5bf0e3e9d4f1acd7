#pragma once
// The built-in filter mapper (CLSID_FilterMapper2): enters filters into the
// registry and removes them (layout in FilterSetup.h). Its calls may come
// from any thread; every change is one registry call, made atomically there.

#include "platform/com/Unknown.h"
#include "platform/dshow/FilterSetup.h"

#include <cstdint>
#include <string>
#include <vector>

class CFilterMapper : public CUnknown, public IFilterMapper2 {
public:
    explicit CFilterMapper(IUnknown* pOuter);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR pszName, void** ppMoniker, const CLSID* pclsidCategory,
                           LPCWSTR szInstance, const REGFILTER2* prf2) override;
    HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID clsidFilter) override;

    // The registry key of a filter's entry, below HKEY_CLASSES_ROOT.
    static std::u16string InstanceKey(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID clsidFilter);
    // "FilterData": version 1, the merit, the pins with their flags (1 rendered,
    // 2 output, 4 zero, 8 many) and media types, as little-endian words and GUIDs.
    static std::vector<std::uint8_t> FilterData(const REGFILTER2& filter);
};
