/*
 * Writes and deletes the registry entries that describe filters. Registering and unregistering
 * both build their path with InstanceKey, so an entry is removed only when category, instance name
 * and class identifier lead to the same path as before. Nothing is kept between calls, and
 * registry results go back to the caller as HRESULTs.
 */
#include "platform/dshow/FilterMapper.h"

#include "platform/com/Guid.h"
#include "platform/registry/Registry.h"

namespace {

// These bits are stored in the registry, so changing one would change the meaning of entries
// already written. A pin that is rendered and may occur many times is stored as 1 + 8 = 9.
constexpr DWORD kPinRendered = 1;
constexpr DWORD kPinOutput = 2;
constexpr DWORD kPinZero = 4;
constexpr DWORD kPinMany = 8;

// The low byte goes first whatever the machine's own byte order: 0x600000 is stored as 00 00 60
// 00.
void PutWord(std::vector<std::uint8_t>& v, DWORD dw) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(dw >> (8 * i)));
}

void PutGuid(std::vector<std::uint8_t>& v, const GUID* pGuid) {
    // A null pointer is stored as GUID_NULL, so that every media type takes the same 32 bytes.
    const GUID g = pGuid != nullptr ? *pGuid : GUID_NULL;
    PutWord(v, g.Data1);
    // Data2 sits in the low half so that it comes out before Data3, each with its low byte first.
    PutWord(v, g.Data2 | (static_cast<DWORD>(g.Data3) << 16));
    for (std::uint8_t b : g.Data4) v.push_back(b);
}

LONG SetString(HKEY hKey, LPCWSTR pszName, const std::u16string& str) {
    // The size is in bytes and counts the terminating null: three characters take 8 bytes.
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(str.c_str()),
                          static_cast<DWORD>((str.size() + 1) * sizeof(WCHAR)));
}

}  // namespace

CFilterMapper::CFilterMapper(IUnknown* pOuter) : CUnknown("filter mapper", pOuter) {}

HRESULT CFilterMapper::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

std::u16string CFilterMapper::InstanceKey(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID clsidFilter) {
    const CLSID& category = pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    std::u16string strInstance = szInstance != nullptr ? szInstance : GuidString(clsidFilter);
    return u"CLSID\\" + GuidString(category) + u"\\Instance\\" + strInstance;
}

std::vector<std::uint8_t> CFilterMapper::FilterData(const REGFILTER2& filter) {
    std::vector<std::uint8_t> v;
    PutWord(v, 1);
    PutWord(v, filter.dwMerit);
    PutWord(v, filter.cPins);
    // Pins vary in length with their type count, so a reader has to walk them in order. One pin
    // with one media type gives 12 + 8 + 32 = 52 bytes.
    for (ULONG i = 0; i < filter.cPins; ++i) {
        const REGFILTERPINS& pin = filter.rgPins[i];
        PutWord(v, (pin.bRendered ? kPinRendered : 0) | (pin.bOutput ? kPinOutput : 0) | (pin.bZero ? kPinZero : 0) |
                       (pin.bMany ? kPinMany : 0));
        PutWord(v, pin.nMediaTypes);
        for (UINT t = 0; t < pin.nMediaTypes; ++t) {
            PutGuid(v, pin.lpMediaType[t].clsMajorType);
            PutGuid(v, pin.lpMediaType[t].clsMinorType);
        }
    }
    return v;
}

HRESULT CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR pszName, void** ppMoniker, const CLSID* pclsidCategory,
                                      LPCWSTR szInstance, const REGFILTER2* prf2) {
    if (pszName == nullptr || prf2 == nullptr) return E_POINTER;
    if (ppMoniker != nullptr || prf2->dwVersion != 1 || (prf2->cPins != 0 && prf2->rgPins == nullptr)) return E_INVALIDARG;
    HKEY hKey = nullptr;
    LONG nResult = RegCreateKeyExW(HKEY_CLASSES_ROOT, InstanceKey(pclsidCategory, szInstance, clsidFilter).c_str(), 0,
                                   nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (nResult != ERROR_SUCCESS) return HRESULT_FROM_WIN32(nResult);
    nResult = SetString(hKey, u"FriendlyName", pszName);
    // Each value is written only if the one before succeeded, so nResult keeps the first failure
    // while the key is still closed below.
    if (nResult == ERROR_SUCCESS) nResult = SetString(hKey, u"CLSID", GuidString(clsidFilter));
    if (nResult == ERROR_SUCCESS) {
        std::vector<std::uint8_t> vData = FilterData(*prf2);
        nResult = RegSetValueExW(hKey, u"FilterData", 0, REG_BINARY, vData.data(), static_cast<DWORD>(vData.size()));
    }
    RegCloseKey(hKey);
    return HRESULT_FROM_WIN32(nResult);
}

HRESULT CFilterMapper::UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID clsidFilter) {
    LONG nResult = RegDeleteTreeW(HKEY_CLASSES_ROOT, InstanceKey(pclsidCategory, szInstance, clsidFilter).c_str());
    // A filter that was never entered is removed already.
    if (nResult == ERROR_FILE_NOT_FOUND) return S_OK;
    return HRESULT_FROM_WIN32(nResult);
}
