// The filter kit and the registration of filters: pin identifiers, the
// filter mapper's entries, and the names of media GUIDs.

#include "platform/com/Guid.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/GuidNames.h"
#include "platform/dshow/IGrayscaleFilter.h"
#include "platform/dshow/tests/DShowTestSupport.h"
#include "platform/registry/Registry.h"

namespace {

using FilterKitTest = CComThreadTest;

// Checks that a pin's identifier and its name are separate: FindPin goes by the identifier, while
// QueryPinInfo reports the name.
TEST_F(FilterKitTest, PinsAreFoundByTheirIdentifiersAndNamedByTheirNames) {
    IBaseFilter* pFilter = Create<IBaseFilter>(CLSID_GrayscaleFilter, IID_IBaseFilter);
    ASSERT_NE(pFilter, nullptr);
    struct Case {
        const char16_t* m_pszId;
        const char16_t* m_pszName;
        PIN_DIRECTION m_dir;
    };
    for (const Case& c : {Case{u"In", u"Input", PINDIR_INPUT}, Case{u"Out", u"Output", PINDIR_OUTPUT}}) {
        IPin* pPin = nullptr;
        ASSERT_EQ(pFilter->FindPin(c.m_pszId, &pPin), S_OK);
        PIN_INFO info{};
        ASSERT_EQ(pPin->QueryPinInfo(&info), S_OK);
        EXPECT_EQ(std::u16string(info.achName), c.m_pszName);
        EXPECT_EQ(info.dir, c.m_dir);
        EXPECT_EQ(info.pFilter, pFilter);
        // QueryPinInfo hands out the filter with a reference added, which the caller has to give
        // back.
        info.pFilter->Release();
        LPWSTR pszId = nullptr;
        ASSERT_EQ(pPin->QueryId(&pszId), S_OK);
        EXPECT_EQ(std::u16string(pszId), c.m_pszId);
        // The identifier is a copy in COM task memory and belongs to the caller.
        CoTaskMemFree(pszId);
        // A pin's references are its filter's: the pin lives as long as the filter.
        IUnknown* pPinIdentity = nullptr;
        ASSERT_EQ(pPin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pPinIdentity)), S_OK);
        // Sharing the filter's lifetime does not make the pin the same COM object: its IUnknown
        // must differ from the filter's.
        EXPECT_NE(static_cast<void*>(pPinIdentity), static_cast<void*>(pFilter));
        pPinIdentity->Release();
        pPin->Release();
    }
    IPin* pPin = nullptr;
    // "Input" is the pin's name, not its identifier "In", so the search must fail and leave the
    // pointer null.
    EXPECT_EQ(pFilter->FindPin(u"Input", &pPin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pPin, nullptr);
    pFilter->Release();
}

// Follows one entry through its life: register, read the values back from the registry, remove,
// and remove again.
TEST_F(FilterKitTest, MapperEntersAndRemovesAFilter) {
    IFilterMapper2* pMapper = Create<IFilterMapper2>(CLSID_FilterMapper2, IID_IFilterMapper2);
    ASSERT_NE(pMapper, nullptr);
    const REGPINTYPES types[] = {{&MEDIATYPE_Video, &GUID_NULL}};
    const REGFILTERPINS pins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, types}};
    const REGFILTER2 filter{1, MERIT_NORMAL, 1, pins};
    ASSERT_EQ(pMapper->RegisterFilter(CLSID_GrayscaleFilter, u"Grey", nullptr, nullptr, nullptr, &filter), S_OK);
    // The same null arguments go to RegisterFilter and to UnregisterFilter below, so all three
    // calls mean the same key.
    std::u16string strKey = CFilterMapper::InstanceKey(nullptr, nullptr, CLSID_GrayscaleFilter);
    EXPECT_EQ(strKey, u"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" + GuidString(CLSID_GrayscaleFilter));
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, 0, &hKey), ERROR_SUCCESS);
    WCHAR szName[64];
    // Registry sizes are in bytes, not characters: the 64 characters make 128 bytes.
    DWORD cb = sizeof szName, dwType = 0;
    ASSERT_EQ(RegQueryValueExW(hKey, u"FriendlyName", nullptr, &dwType, reinterpret_cast<BYTE*>(szName), &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szName), u"Grey");
    std::vector<BYTE> vData(256);
    cb = static_cast<DWORD>(vData.size());
    ASSERT_EQ(RegQueryValueExW(hKey, u"FilterData", nullptr, &dwType, vData.data(), &cb), ERROR_SUCCESS);
    // The query puts the true length into cb. Without cutting the 256-byte buffer to it, the
    // comparison with FilterData would fail on the unused tail.
    vData.resize(cb);
    EXPECT_EQ(dwType, REG_BINARY);
    EXPECT_EQ(vData, CFilterMapper::FilterData(filter));
    RegCloseKey(hKey);

    ASSERT_EQ(pMapper->UnregisterFilter(nullptr, nullptr, CLSID_GrayscaleFilter), S_OK);
    // The whole key must be gone, not just its values.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, 0, &hKey), ERROR_FILE_NOT_FOUND);
    // Removing what is not there is no failure: registration removes before it enters.
    EXPECT_EQ(pMapper->UnregisterFilter(nullptr, nullptr, CLSID_GrayscaleFilter), S_OK);
    pMapper->Release();
}

// The last case uses a GUID that is not in the name table and expects the fixed fallback text, not
// a null pointer.
TEST(GuidNamesTest, KnownGuidsByNameOthersByDefault) {
    EXPECT_STREQ(GetGuidName(MEDIASUBTYPE_YUY2), "MEDIASUBTYPE_YUY2");
    EXPECT_STREQ(GetGuidName(MEDIASUBTYPE_RGB565), "MEDIASUBTYPE_RGB565");
    EXPECT_STREQ(GetGuidName(GUID_NULL), "GUID_NULL");
    EXPECT_STREQ(GetGuidName(CLSID_GrayscaleFilter), "Unknown GUID Name");
}

}  // namespace
