// COM on its own: GUID strings, automation values, object identity under
// aggregation, and the creation of objects by class.

#include "platform/com/Com.h"
#include "platform/com/Guid.h"
#include "platform/com/OleAuto.h"
#include "platform/com/Unknown.h"
#include "platform/registry/Registry.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr GUID kSample{0x5B5ABF32, 0xB395, 0x404C, {0x83, 0x4E, 0xC6, 0x38, 0xE9, 0x46, 0x77, 0x41}};

// The buffer holds the 38 characters and the terminator exactly, so 39 succeeds and 38, one short,
// writes no GUID and returns 0.
TEST(GuidTest, BracedFormRoundTripsAndRefusesAnythingElse) {
    WCHAR sz[39];
    ASSERT_EQ(StringFromGUID2(kSample, sz, 39), 39);
    EXPECT_EQ(std::u16string(sz), u"{5B5ABF32-B395-404C-834E-C638E9467741}");
    EXPECT_EQ(StringFromGUID2(kSample, sz, 38), 0);

    struct Case {
        const char16_t* m_psz;
        bool m_bValid;
    };
    // Each refused text departs from the valid form in one way: no braces, eleven digits in the
    // last group, a trailing character, a missing hyphen, or a letter that is not hexadecimal.
    const Case cases[] = {
        {u"{5B5ABF32-B395-404C-834E-C638E9467741}", true},
        {u"{5b5abf32-b395-404c-834e-c638e9467741}", true},
        {u"5B5ABF32-B395-404C-834E-C638E9467741", false},
        {u"{5B5ABF32-B395-404C-834E-C638E946774}", false},
        {u"{5B5ABF32-B395-404C-834E-C638E9467741}x", false},
        {u"{5B5ABF32B395-404C-834E-C638E9467741}", false},
        {u"{5B5ABF32-B395-404C-834E-C638E946774G}", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        std::u16string strText(c.m_psz);
        // Narrowing character by character is enough for the trace, as the cases are plain ASCII.
        SCOPED_TRACE(std::string(strText.begin(), strText.end()));
        // Starts from a known value, so that a refused text can be seen to leave the output alone.
        GUID g = GUID_NULL;
        HRESULT hr = CLSIDFromString(c.m_psz, &g);
        EXPECT_EQ(SUCCEEDED(hr), c.m_bValid);
        EXPECT_TRUE(c.m_bValid ? g == kSample : g == GUID_NULL);
    }
}

// An object that counts its references, for variants that hold interfaces.
class CCounted : public IUnknown {
public:
    // The out-pointer is not written, and Release only counts without deleting, so an instance can
    // live on the stack. The count starts at 1 for the test's own reference.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++m_nRef; }
    ULONG Release() override { return --m_nRef; }
    ULONG m_nRef = 1;
};

TEST(VariantTest, CopiesOwnWhatTheyHold) {
    const char16_t szText[] = u"CAM1:\0tail";
    // Ten characters: five before the embedded zero, the zero itself and four after it.
    // SysAllocString would stop at the zero and keep five.
    BSTR bstr = SysAllocStringLen(szText, 10);
    ASSERT_EQ(SysStringLen(bstr), 10u);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The variant now owns the string, so clearing source frees it and bstr must not be freed
    // separately.
    source.bstrVal = bstr;
    VARIANT copy;
    VariantInit(&copy);
    copy.vt = VT_BSTR;
    copy.bstrVal = SysAllocString(u"replaced");  // freed by the copy
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    // The source goes first, so the comparison below reads a string that only the copy owns. It
    // passes the length explicitly, because building from the pointer alone would end at the
    // embedded zero.
    VariantClear(&source);
    EXPECT_EQ(std::u16string(copy.bstrVal, SysStringLen(copy.bstrVal)), std::u16string(szText, 10));
    VariantClear(&copy);
    EXPECT_EQ(copy.vt, VT_EMPTY);

    CCounted counted;
    VARIANT unknown;
    VariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    // Borrowed without AddRef, so this variant is not cleared. The copy raises the count from 1 to
    // 2, and clearing the copy brings it back to 1.
    unknown.punkVal = &counted;
    VARIANT held;
    VariantInit(&held);
    ASSERT_EQ(VariantCopy(&held, &unknown), S_OK);
    EXPECT_EQ(counted.m_nRef, 2u);
    VariantClear(&held);
    EXPECT_EQ(counted.m_nRef, 1u);

    VARIANT strange;
    VariantInit(&strange);
    // A tag outside the known types makes the copy fail before the destination is cleared.
    strange.vt = 0x4242;
    EXPECT_EQ(VariantCopy(&held, &strange), DISP_E_BADVARTYPE);
}

constexpr IID IID_ITestValue{0x1F0D2C4B, 0x77A1, 0x4E02, {0x9C, 0x35, 0x2B, 0x6E, 0x10, 0x88, 0x44, 0x01}};

struct ITestValue : public IUnknown {
    virtual int Value() = 0;
};

// A minimal aggregatable object. Its ITestValue side forwards identity and counting to the owner,
// while creation and the final release go through the non-delegating calls.
class CTestObject : public CUnknown, public ITestValue {
public:
    explicit CTestObject(IUnknown* pOuter) : CUnknown("test object", pOuter) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The cast picks the ITestValue subobject, because the caller will read the untyped
        // pointer as exactly that type. The reference is added through this interface and so lands
        // on the owner.
        if (riid == IID_ITestValue) return GetInterface(static_cast<ITestValue*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Value() override { return 42; }

    static HRESULT Create(IUnknown* pOuter, REFIID riid, void** ppv) {
        auto* p = new CTestObject(pOuter);
        // Holds the object during the query. Without an outer object the count goes 0, 1, then 2
        // on success, and back to 1 for the caller. If the query fails, the release below takes it
        // from 1 to 0 and deletes the object.
        p->NonDelegatingAddRef();
        HRESULT hr = p->NonDelegatingQueryInterface(riid, ppv);
        p->NonDelegatingRelease();
        return hr;
    }
};

// An outer object that aggregates a CTestObject and hands out its interface.
class COuter : public CUnknown {
public:
    // Asking for IID_IUnknown yields the inner object's non-delegating unknown. That reference
    // counts on the inner object, not on this one, so the two do not keep each other alive in a
    // cycle.
    COuter() : CUnknown("outer", nullptr) {
        CTestObject::Create(GetOwner(), IID_IUnknown, reinterpret_cast<void**>(&m_pInner));
    }
    ~COuter() override { m_pInner->Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The lookup runs on the inner object, but the reference it adds is delegated back here,
        // so the returned interface counts on the outer object.
        if (riid == IID_ITestValue) return m_pInner->QueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    IUnknown* m_pInner = nullptr;  // the inner object's own unknown
};

TEST(UnknownTest, AggregatedInterfacesShareTheOuterIdentityAndCount) {
    // The counter is shared by the whole module, so the test compares with its starting value. The
    // outer and inner objects together add 2.
    LONG nBefore = CUnknown::ObjectCount();
    auto* pOuter = new COuter;
    IUnknown* pOuterUnknown = nullptr;
    ASSERT_EQ(pOuter->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOuterUnknown)), S_OK);
    EXPECT_EQ(CUnknown::ObjectCount(), nBefore + 2);

    ITestValue* pValue = nullptr;
    ASSERT_EQ(pOuterUnknown->QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&pValue)), S_OK);
    EXPECT_EQ(pValue->Value(), 42);
    // The outer count is 2 here, for pOuterUnknown and pValue, and this query makes it 3. The
    // query goes through the inner object's interface, yet must give the outer unknown, as COM
    // requires one identity per object.
    IUnknown* pIdentity = nullptr;
    ASSERT_EQ(pValue->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity)), S_OK);
    EXPECT_EQ(pIdentity, pOuterUnknown);
    pIdentity->Release();
    // The inner interface holds the outer object alive.
    pOuterUnknown->Release();
    EXPECT_EQ(CUnknown::ObjectCount(), nBefore + 2);
    // The last reference: the count goes from 1 to 0, the outer object is deleted, and its
    // destructor releases the inner one, so both leave the counter.
    pValue->Release();
    EXPECT_EQ(CUnknown::ObjectCount(), nBefore);
}

constexpr CLSID CLSID_TestObject{0x6A0E3B11, 0x2C4D, 0x4F55, {0x8E, 0x61, 0x73, 0x19, 0x0A, 0xB2, 0xC4, 0xD6}};
// Differs from CLSID_TestObject in the last digit of the first field and is not registered as a
// built-in class.
constexpr CLSID CLSID_Missing{0x6A0E3B12, 0x2C4D, 0x4F55, {0x8E, 0x61, 0x73, 0x19, 0x0A, 0xB2, 0xC4, 0xD6}};

// Registers the test class and initialises COM on the test's thread. SetUp expects S_OK, so each
// test must balance any further CoInitializeEx it makes, or the next SetUp would see S_FALSE.
class ComTest : public testing::Test {
protected:
    void SetUp() override {
        CoRegisterBuiltinClass(CLSID_TestObject, CTestObject::Create);
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ComTest, CreatesBuiltinClassesOnInitialisedThreadsOnly) {
    // S_FALSE still counts as a successful initialisation and needs its own CoUninitialize; the
    // fixture's initialisation stays in force afterwards.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    ITestValue* pValue = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue,
                               reinterpret_cast<void**>(&pValue)),
              S_OK);
    EXPECT_EQ(pValue->Value(), 42);
    pValue->Release();

    HRESULT hrOther = S_OK;
    // Any non-null value will do; it shows that the failing call resets the out-pointer. The new
    // thread has not initialised COM, and joining it first makes both results ready to read.
    void* pOther = &hrOther;
    std::thread([&] { hrOther = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC, IID_ITestValue, &pOther); })
        .join();
    EXPECT_EQ(hrOther, CO_E_NOTINITIALIZED);
    EXPECT_EQ(pOther, nullptr);

    // An aggregating caller must ask for IID_IUnknown, since only that gives it the inner object's
    // own unknown. Asking for ITestValue is therefore refused.
    CCounted outer;
    void* pAggregate = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, &outer, CLSCTX_INPROC, IID_ITestValue, &pAggregate),
              CLASS_E_NOAGGREGATION);
}

TEST_F(ComTest, UnknownClassesAndMissingServersAreReported) {
    CTempDeviceRoot root;
    void* pv = &root;
    EXPECT_EQ(CoCreateInstance(CLSID_Missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pv, nullptr);

    HKEY hKey = nullptr;
    std::u16string strKey = u"CLSID\\" + GuidString(CLSID_Missing) + u"\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, nullptr, 0, 0, nullptr, &hKey, nullptr), ERROR_SUCCESS);
    // The test never creates this file, so the class is now registered but its library cannot be
    // loaded. That separates CO_E_DLLNOTFOUND from the earlier REGDB_E_CLASSNOTREG.
    std::u16string strPath = (root.Path() / "nowhere.so").u16string();
    // The null name sets the key's default value. The size is in bytes and includes the
    // terminator, at two bytes a character.
    RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(strPath.c_str()),
                   static_cast<DWORD>((strPath.size() + 1) * 2));
    RegCloseKey(hKey);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CoCreateInstance(CLSID_Missing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &pv), CO_E_DLLNOTFOUND);
    std::string strErrors = testing::internal::GetCapturedStderr();
    EXPECT_NE(strErrors.find("nowhere.so"), std::string::npos) << strErrors;
}

}  // namespace
