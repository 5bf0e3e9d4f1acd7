#pragma once
// Registration of filters with the filter mapper: what a filter library
// enters about its filters (name, merit, pins and their media types), read
// back by whoever looks for a filter that can take a given type.
//
// The mapper (CLSID_FilterMapper2) keeps each filter under
// HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{filter}: the values
// "FriendlyName" and "CLSID" (REG_SZ) and "FilterData" (REG_BINARY, the merit
// and the pins in this platform's own layout, see FilterMapper.cpp).

#include "platform/com/Com.h"

constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;  // GUID_NULL for any
};

struct REGFILTERPINS {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPCWSTR strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

struct REGFILTER2 {
    DWORD dwVersion;  // 1
    DWORD dwMerit;
    ULONG cPins;
    const REGFILTERPINS* rgPins;
};

// What a filter class tells about itself for registration.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

struct IFilterMapper2 : public IUnknown {
    // pclsidCategory null means the category of ordinary filters; szInstance
    // null means the filter's class identifier. ppMoniker must be null.
    virtual HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR pszName, void** ppMoniker,
                                   const CLSID* pclsidCategory, LPCWSTR szInstance, const REGFILTER2* prf2) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCWSTR szInstance, REFCLSID clsidFilter) = 0;
};

// Answered by every filter built on the base classes: enters (or removes) its
// registration data with the filter mapper.
struct IAMovieSetup : public IUnknown {
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;
};

inline constexpr CLSID CLSID_FilterMapper2{0xCDA42200, 0xBD88, 0x11D0, {0xBD, 0x4E, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr CLSID CLSID_LegacyAmFilterCategory{0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
inline constexpr IID IID_IFilterMapper2{0xB79BB0B0, 0x33C1, 0x11D1, {0xAB, 0xE1, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
inline constexpr IID IID_IAMovieSetup{0xA3D8CEC0, 0x7E5A, 0x11CF, {0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20}};

// What IAMovieSetup does for a filter of the kit: enters the setup data with
// the filter mapper (bRegister) or removes it. Removing what was never
// entered succeeds.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& setup, bool bRegister);
