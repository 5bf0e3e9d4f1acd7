#pragma once
// What the graph tests share: COM on the test's thread, a device root of
// its own, the camera the device has (MOXEL_CAMERA), and a property bag that
// names the camera to the capture filter.

#include "platform/com/Unknown.h"
#include "platform/dshow/CaptureControl.h"
#include "tools/testsupport/EnvSetting.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

// The camera the device has while it lives.
class CCameraSetting : public CEnvSetting {
public:
    explicit CCameraSetting(const std::string& strCamera) : CEnvSetting("MOXEL_CAMERA", strCamera) {}
};

// A bag with one property: "VCapName", the camera's legacy name.
class CNameBag : public IPropertyBag {
public:
    explicit CNameBag(const char16_t* pszName) : m_pszName(pszName) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid != IID_IUnknown && riid != IID_IPropertyBag) return E_NOINTERFACE;
        *ppv = this;
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(LPCWSTR pszPropName, VARIANT* pVar, IErrorLog*) override {
        if (std::u16string(pszPropName) != u"VCapName") return S_OK;
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = SysAllocString(m_pszName);
        HRESULT hr = VariantCopy(pVar, &name);
        VariantClear(&name);
        return hr;
    }
    HRESULT Write(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }

private:
    const char16_t* m_pszName;
};

class CComThreadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
    CTempDeviceRoot m_root;
};

template <class TInterface>
TInterface* Create(REFCLSID rclsid, REFIID riid) {
    TInterface* p = nullptr;
    EXPECT_EQ(CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, riid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
}

template <class TInterface>
TInterface* Query(IUnknown* pUnknown, REFIID riid) {
    TInterface* p = nullptr;
    EXPECT_EQ(pUnknown->QueryInterface(riid, reinterpret_cast<void**>(&p)), S_OK);
    return p;
}
