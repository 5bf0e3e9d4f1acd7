// The motion filter as the application gets it: libkinemeter.so registered
// through its DllRegisterServer on a device root of the test's own, created
// through COM, and fed frames by a source filter of the kit.

#include "kinemeter/IKinemeter.h"
#include "platform/com/Guid.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/FilterSetup.h"
#include "platform/dshow/VideoCaptureFilter.h"
#include "platform/registry/Registry.h"
#include "tools/testsupport/EnvSetting.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"
#include "tools/testsupport/TestSourceFilter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

namespace {

constexpr char16_t kClassKey[] = u"CLSID\\{5B5ABF32-B395-404C-834E-C638E9467741}";

// Draws an RGB565 frame of cells a twentieth of the width wide and 12 rows high, with the content
// moved nShift cells towards higher columns. At a height of 240 those 12 rows are exactly one grid
// block. Neighbouring columns differ by 37 mod 31 = 6 levels and neighbouring rows by 11, so no
// shift of up to 3 cells other than zero lays the pattern over itself, and the best match is
// unambiguous.
std::vector<std::uint8_t> Frame(int nWidth, int nHeight, int nShift) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(nWidth) * nHeight * 2);
    const int nBlock = nWidth / 20;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            // Bright and dark blocks in a pattern without repeats: each x block its own level.
            int nCell = (x - nShift * nBlock + 100 * nBlock) / nBlock;
            // The level, 0 to 30, goes into the upper five green bits. With x, y and nShift all 0,
            // nCell is 100, 3700 % 31 = 11 and the pixel is 11 << 6 = 0x02C0, which BlockLuma
            // weighs as 44 + 11 = 55. The 100 blocks added to x keep the dividend positive;
            // without them x = 1 at shift 1 would give -15 / 16 = 0 instead of the cell before.
            std::uint16_t p = static_cast<std::uint16_t>(((nCell * 37 + (y / 12) * 11) % 31) << 6);
            // Low byte first, as the estimator reads its pixels.
            v[2 * (y * nWidth + x)] = static_cast<std::uint8_t>(p);
            v[2 * (y * nWidth + x) + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    return v;
}

// Loads the library by hand and calls its exported registration functions. A test either leaves
// its objects in m_pKinemeter and m_pSource for TearDown to release, or holds them in locals and
// releases them itself.
class KinemeterTest : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, which is why it checks
    // its pointers for null.
    void SetUp() override {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        m_hLibrary = dlopen(MOXEL_KINEMETER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_hLibrary, nullptr) << dlerror();
        m_pfnRegister = reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(m_hLibrary, "DllRegisterServer"));
        m_pfnUnregister = reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(m_hLibrary, "DllUnregisterServer"));
        m_pfnCanUnload = reinterpret_cast<PFNDLLCANUNLOADNOW>(dlsym(m_hLibrary, "DllCanUnloadNow"));
        ASSERT_TRUE(m_pfnRegister && m_pfnUnregister && m_pfnCanUnload);
    }
    // The references go first, because Release runs code inside the library; dlclose comes last,
    // after COM has shut down, so that no call lands in unmapped code.
    void TearDown() override {
        if (m_pKinemeter != nullptr) m_pKinemeter->Release();
        if (m_pSource != nullptr) m_pSource->NonDelegatingRelease();
        CoUninitialize();
        if (m_hLibrary != nullptr) dlclose(m_hLibrary);
    }

    // The caller owns the returned reference. A failure is only noted, as ASSERT cannot be used in
    // a function that returns a value, so callers must check for null.
    IKinemeter* CreateKinemeter() {
        IKinemeter* p = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_Kinemeter, nullptr, CLSCTX_INPROC_SERVER, IID_IKinemeter, reinterpret_cast<void**>(&p)), S_OK);
        return p;
    }

    // Registers, creates the filter and connects a test source of the type to its input.
    bool Connect(const CMediaType& mt) {
        // Registration has to come first: CoCreateInstance finds the class through the registry
        // entries it writes.
        if (m_pfnRegister() != S_OK || (m_pKinemeter = CreateKinemeter()) == nullptr) return false;
        m_pSource = new CTestSourceFilter(mt);
        m_pSource->NonDelegatingAddRef();
        return SUCCEEDED(m_pSource->ConnectAndRun(Filter()));
    }

    // The pointer is borrowed: its own reference is given back at once and m_pKinemeter keeps the
    // object alive. Callers must not release it, and m_pKinemeter must be set.
    IBaseFilter* Filter() {
        IBaseFilter* pFilter = nullptr;
        m_pKinemeter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
        pFilter->Release();
        return pFilter;
    }

    // Constructed with the fixture, so it is in place before SetUp loads the library, and
    // destroyed after TearDown.
    CTempDeviceRoot m_root;
    void* m_hLibrary = nullptr;
    PFNDLLREGISTERSERVER m_pfnRegister = nullptr;
    PFNDLLREGISTERSERVER m_pfnUnregister = nullptr;
    PFNDLLCANUNLOADNOW m_pfnCanUnload = nullptr;
    IKinemeter* m_pKinemeter = nullptr;
    CTestSourceFilter* m_pSource = nullptr;
};

// Reads a text value below HKEY_CLASSES_ROOT; a null pszValue means the key's default value. The
// two bracketed results let a failed comparison show whether the key or the value was missing.
std::u16string ReadString(const std::u16string& strKey, LPCWSTR pszValue) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, strKey.c_str(), 0, 0, &hKey) != ERROR_SUCCESS) return u"(no key)";
    WCHAR sz[1024] = {};
    // The size offered is one character short of the zeroed buffer, so the text is terminated even
    // if the stored value is not.
    DWORD cb = sizeof sz - 2, dwType = 0;
    LONG nResult = RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE*>(sz), &cb);
    RegCloseKey(hKey);
    return nResult == ERROR_SUCCESS && dwType == REG_SZ ? std::u16string(sz) : u"(no value)";
}

// The class must be unknown before registration and again after unregistration, which shows that
// the entries between come from this library's own exports.
TEST_F(KinemeterTest, RegistrationEntersTheServerAndUnregistrationLeavesNothing) {
    void* pv = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Kinemeter, nullptr, CLSCTX_INPROC_SERVER, IID_IKinemeter, &pv), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(m_pfnRegister(), S_OK);
    char szReal[PATH_MAX];
    // The server path is expected with links resolved, so the comparison uses realpath. The copy
    // to UTF-16 below widens byte by byte, which is right for ASCII paths.
    ASSERT_NE(realpath(MOXEL_KINEMETER, szReal), nullptr);
    std::string strReal(szReal);
    EXPECT_EQ(ReadString(kClassKey, nullptr), u"Kinemeter");
    EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\InprocServer32", nullptr), std::u16string(strReal.begin(), strReal.end()));
    EXPECT_EQ(ReadString(std::u16string(kClassKey) + u"\\InprocServer32", u"ThreadingModel"), u"Both");
    std::u16string strFilter = u"CLSID\\" + GuidString(CLSID_LegacyAmFilterCategory) + u"\\Instance\\" + GuidString(CLSID_Kinemeter);
    EXPECT_EQ(ReadString(strFilter, u"FriendlyName"), u"Kinemeter");

    std::filesystem::path registry;
    ASSERT_TRUE(GetRegistryFile(&registry));
    std::string strRegistered = ReadWholeFile(registry);
    // Registering twice must leave the registry file byte for byte the same.
    ASSERT_EQ(m_pfnRegister(), S_OK);
    EXPECT_EQ(ReadWholeFile(registry), strRegistered);

    ASSERT_EQ(m_pfnUnregister(), S_OK);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, kClassKey, 0, 0, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, strFilter.c_str(), 0, 0, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CoCreateInstance(CLSID_Kinemeter, nullptr, CLSCTX_INPROC_SERVER, IID_IKinemeter, &pv), REGDB_E_CLASSNOTREG);
}

// Uses a local pointer instead of m_pKinemeter, since the last check needs every reference gone
// before TearDown.
TEST_F(KinemeterTest, ControlAndFilterInterfacesReachOneObject) {
    ASSERT_EQ(m_pfnRegister(), S_OK);
    IKinemeter* pKinemeter = CreateKinemeter();
    ASSERT_NE(pKinemeter, nullptr);
    EXPECT_EQ(m_pfnCanUnload(), S_FALSE);
    IBaseFilter* pFilter = nullptr;
    ASSERT_EQ(pKinemeter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)), S_OK);
    IKinemeter* pBack = nullptr;
    ASSERT_EQ(pFilter->QueryInterface(IID_IKinemeter, reinterpret_cast<void**>(&pBack)), S_OK);
    EXPECT_EQ(pBack, pKinemeter);
    IUnknown* pA = nullptr;
    IUnknown* pB = nullptr;
    // COM identity: asking any interface of one object for IUnknown must give the same pointer,
    // while other interfaces may have different addresses.
    pKinemeter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pA));
    pFilter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pB));
    EXPECT_EQ(pA, pB);
    CLSID clsid{};
    pFilter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_Kinemeter);
    for (const char16_t* pszPin : {u"In", u"Out"}) {
        IPin* pPin = nullptr;
        EXPECT_EQ(pFilter->FindPin(pszPin, &pPin), S_OK);
        if (pPin != nullptr) pPin->Release();
    }
    std::int32_t nX = 5, nY = 5;
    // One null pointer fails the whole call, and the valid output must keep its 5.
    EXPECT_EQ(pKinemeter->GetMotion(nullptr, &nY), E_POINTER);
    EXPECT_EQ(nY, 5);
    EXPECT_EQ(pKinemeter->ResetMotion(), S_OK);
    EXPECT_EQ(pKinemeter->GetMotion(&nX, &nY), S_OK);
    EXPECT_EQ(nX, 0);
    EXPECT_EQ(nY, 0);
    // One Release for each of the five references taken above: the creation and four
    // QueryInterface calls. A single one left over would keep DllCanUnloadNow at S_FALSE.
    for (IUnknown* p : std::initializer_list<IUnknown*>{pA, pB, pBack, pFilter, pKinemeter}) p->Release();
    EXPECT_EQ(m_pfnCanUnload(), S_OK);
}

TEST_F(KinemeterTest, AcceptsRgb565WithBitFieldsAndAWholeVideoInfoOnly) {
    ASSERT_EQ(m_pfnRegister(), S_OK);
    m_pKinemeter = CreateKinemeter();
    IPin* pIn = nullptr;
    ASSERT_EQ(Filter()->FindPin(u"In", &pIn), S_OK);
    CMediaType rgb565BiRgb = MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240);
    reinterpret_cast<VIDEOINFO*>(rgb565BiRgb.pbFormat)->bmiHeader.biCompression = BI_RGB;
    struct Case {
        const char* m_pszName;
        CMediaType m_mt;
        bool m_bAccepted;
    };
    // The last two sizes fail because a block would have no pixels: 18 / 20 and 19 / 20 are both 0
    // in integer division.
    const Case cases[] = {
        {"RGB565 with bit fields", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240), true},
        {"pre-rotated RGB565", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, true, BI_SRCPREROTATE), true},
        {"top-down RGB565", MakeVideoType(MEDIASUBTYPE_RGB565, 176, -144), true},
        {"24-bit RGB", MakeVideoType(MEDIASUBTYPE_RGB24, 320, 240), false},
        {"YUY2", MakeVideoType(MEDIASUBTYPE_YUY2, 320, 240), false},
        {"an 88-byte video header", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240, false), false},
        {"RGB565 without bit fields", rgb565BiRgb, false},
        {"narrower than the grid", MakeVideoType(MEDIASUBTYPE_RGB565, 18, 240), false},
        {"lower than the grid", MakeVideoType(MEDIASUBTYPE_RGB565, 320, 19), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        // A refused type is reported as S_FALSE, which is a success code, so SUCCEEDED could not
        // tell the two answers apart.
        EXPECT_EQ(pIn->QueryAccept(&c.m_mt), c.m_bAccepted ? S_OK : S_FALSE);
    }
    pIn->Release();
}

TEST_F(KinemeterTest, ConnectsToAnRgb565CameraButNotToA24BitOne) {
    ASSERT_EQ(m_pfnRegister(), S_OK);
    struct Case {
        const char* m_pszCamera;
        bool m_bConnects;
    };
    for (const Case& c : {Case{"synthetic:320x240-rgb565", true}, Case{"synthetic:320x240-rgb24", false},
                          Case{"synthetic:320x240-yuy2", false}}) {
        SCOPED_TRACE(c.m_pszCamera);
        // Set before the capture filter is created and kept until the end of this pass, so each
        // case has its own camera.
        CEnvSetting camera("MOXEL_CAMERA", c.m_pszCamera);
        IBaseFilter* pCapture = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pCapture)), S_OK);
        IPersistPropertyBag* pBag = nullptr;
        pCapture->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&pBag));
        // A property bag on the stack that answers every property name with the same device name.
        // Its reference counts are constants because the enclosing block decides its lifetime; the
        // string passes to the caller, who frees it.
        struct CBag : IPropertyBag {
            HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
            ULONG AddRef() override { return 2; }
            ULONG Release() override { return 1; }
            HRESULT Read(LPCWSTR, VARIANT* pVar, IErrorLog*) override {
                pVar->vt = VT_BSTR;
                pVar->bstrVal = SysAllocString(u"CAM1:");
                return S_OK;
            }
            HRESULT Write(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
        } bag;
        ASSERT_EQ(pBag->Load(&bag, nullptr), S_OK);
        pBag->Release();
        IKinemeter* pKinemeter = CreateKinemeter();
        IBaseFilter* pFilter = nullptr;
        pKinemeter->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
        IPin* pOut = nullptr;
        IPin* pIn = nullptr;
        pCapture->FindPin(u"Capture", &pOut);
        pFilter->FindPin(u"In", &pIn);
        HRESULT hr = pOut->Connect(pIn, nullptr);
        EXPECT_EQ(SUCCEEDED(hr), c.m_bConnects) << std::hex << hr;
        // Disconnect ends only the side it is called on, so both pins need it, or a pin would keep
        // its reference to the other. It is also called after a refused connection, where the
        // result does not matter.
        pOut->Disconnect();
        pIn->Disconnect();
        for (IUnknown* p : std::initializer_list<IUnknown*>{pIn, pOut, pFilter, pKinemeter, pCapture}) p->Release();
    }
}

TEST_F(KinemeterTest, SignalsFramesAtRestAndPassesShortSamplesUnmeasured) {
    ASSERT_TRUE(Connect(MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240)));
    // A still frame signals; the signal waits for the next waiter.
    ASSERT_EQ(m_pSource->Push(Frame(320, 240, 0)), S_OK);
    // The first frame is compared with itself, so its displacement is zero and it ends at rest.
    EXPECT_EQ(m_pKinemeter->WaitForFrame(), S_OK);
    ASSERT_EQ(m_pSource->Push(Frame(320, 240, 1)), S_OK);
    ASSERT_EQ(m_pSource->Push(Frame(320, 240, 2)), S_OK);
    std::int32_t nX = 0, nY = 0;
    // The ring holds 0, 1, 1. Reading straight after Push relies on the frame having been measured
    // by the time Push returns.
    m_pKinemeter->GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 2);
    // Shorter than a frame: not measured, so a still frame would have changed the sums.
    std::vector<std::uint8_t> still = Frame(320, 240, 2);
    // One pixel under a full frame, 153 598 of 153 600 bytes; the sample must still be accepted
    // with S_OK.
    EXPECT_EQ(m_pSource->Push(still, static_cast<LONG>(still.size() - 2)), S_OK);
    m_pKinemeter->GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 2);
    // The whole frame adds a zero displacement: the ring holds 0, 1, 1, 0 and the sum stays 2.
    EXPECT_EQ(m_pSource->Push(still), S_OK);
    m_pKinemeter->GetMotion(&nX, &nY);
    EXPECT_EQ(nX, 2);
    EXPECT_EQ(nY, 0);
}

TEST_F(KinemeterTest, AWaiterIsReleasedWhenTheGraphStopsOrAsksForIt) {
    ASSERT_TRUE(Connect(MakeVideoType(MEDIASUBTYPE_RGB565, 320, 240)));
    m_pSource->Push(Frame(320, 240, 0));
    m_pKinemeter->WaitForFrame();  // takes the first frame's signal
    // The displacements now add up to 1, so this frame sets no signal and the waiters below have
    // nothing to take.
    m_pSource->Push(Frame(320, 240, 1));

    for (const std::string strHow : {"CancelWait", "Stop", "end of stream"}) {
        SCOPED_TRACE(strHow);
        // Starts as a value that the wait is not expected to return. bReturned is stored after it,
        // so whoever sees true also finds the result in place.
        std::atomic<HRESULT> hrWait{S_FALSE};
        std::atomic<bool> bReturned{false};
        std::thread waiter([&] {
            hrWait = m_pKinemeter->WaitForFrame();
            bReturned = true;
        });
        // The picture moved: the waiter stays blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // EXPECT and not ASSERT: returning from the test while the thread is still joinable would
        // end the program through std::terminate.
        EXPECT_FALSE(bReturned);
        if (strHow == "Stop") Filter()->Stop();
        else if (strHow == "end of stream") m_pSource->EndStream();
        else m_pKinemeter->CancelWait();
        EXPECT_TRUE(PollUntil([&] { return bReturned.load(); })) << "the waiter stayed blocked";
        waiter.join();
        EXPECT_EQ(hrWait.load(), VFW_E_WRONG_STATE);
        // Until the filter runs again, waits fail at once.
        EXPECT_EQ(m_pKinemeter->WaitForFrame(), VFW_E_WRONG_STATE);
        // Needed after all three ways, also where nothing stopped the filter, since a cancelled
        // wait stays refused until the next Run.
        ASSERT_EQ(Filter()->Run(0), S_OK);
    }
    // Five still frames replace all five ring entries, so the earlier 1 is gone whichever slot
    // held it and the last frame ends at rest. nShift only counts here; the picture stays at shift
    // 1.
    for (int nShift = 1; nShift < 6; ++nShift) m_pSource->Push(Frame(320, 240, 1));
    EXPECT_EQ(m_pKinemeter->WaitForFrame(), S_OK);
}

}  // namespace
