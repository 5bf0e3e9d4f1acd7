// The filter graph with its built-in filters on the synthetic camera: the
// capture formats, the converter the graph inserts, grey frames coming out
// of a running graph, the camera controls, and stopping.

#include "platform/camera/DeviceManager.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/IGrayscaleFilter.h"
#include "platform/dshow/VideoCaptureFilter.h"
#include "platform/dshow/tests/DShowTestSupport.h"
#include "platform/kernel/Kernel.h"
#include "tools/testsupport/Poll.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A graph with a capture filter on the device's camera, as the application
// makes one.
class CCaptureGraph {
public:
    // Each pointer made here is an owned reference that the destructor releases. If any of the
    // three objects cannot be made, the constructor returns early and m_hrLoad keeps E_FAIL, so a
    // test that asserts S_OK on it stops before using a null pointer. The camera is loaded here
    // too, so a test must have its CCameraSetting in place before it makes the graph.
    CCaptureGraph() {
        m_pGraph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        m_pBuilder = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder, IID_ICaptureGraphBuilder2);
        m_pCapture = Create<IBaseFilter>(CLSID_VideoCapture, IID_IBaseFilter);
        if (m_pGraph == nullptr || m_pBuilder == nullptr || m_pCapture == nullptr) return;
        m_pBuilder->SetFiltergraph(m_pGraph);
        IPersistPropertyBag* pPersist = Query<IPersistPropertyBag>(m_pCapture, IID_IPersistPropertyBag);
        CNameBag bag(u"CAM1:");
        // The result is kept rather than checked, because one test expects the load to fail.
        m_hrLoad = pPersist->Load(&bag, nullptr);
        pPersist->Release();
        m_pGraph->AddFilter(m_pCapture, u"Video Capture Filter Source");
    }
    ~CCaptureGraph() {
        // The graph goes last, after the interface, filter and builder that were used with it.
        // Members still null after an early return are skipped.
        for (IUnknown* p : std::initializer_list<IUnknown*>{m_pConfig, m_pCapture, m_pBuilder, m_pGraph})
            if (p != nullptr) p->Release();
    }
    // Looks the interface up on the first call and keeps it. The caller borrows the pointer and
    // must not release it, since the destructor does.
    IAMStreamConfig* Config() {
        if (m_pConfig == nullptr)
            m_pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pCapture, IID_IAMStreamConfig,
                                      reinterpret_cast<void**>(&m_pConfig));
        return m_pConfig;
    }
    // The names of the graph's filters in their order.
    std::vector<std::u16string> FilterNames() {
        std::vector<std::u16string> v;
        IEnumFilters* pEnum = nullptr;
        m_pGraph->EnumFilters(&pEnum);
        IBaseFilter* pFilter = nullptr;
        // Next gives S_OK only when it fetched the one filter asked for, so the end of the list
        // ends the loop.
        while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
            FILTER_INFO info{};
            pFilter->QueryFilterInfo(&info);
            v.emplace_back(info.achName);
            // QueryFilterInfo hands out a reference to the graph along with the name. Kept, it
            // would hold the graph alive after the test.
            if (info.pGraph != nullptr) info.pGraph->Release();
            pFilter->Release();
        }
        pEnum->Release();
        return v;
    }

    IGraphBuilder* m_pGraph = nullptr;
    ICaptureGraphBuilder2* m_pBuilder = nullptr;
    IBaseFilter* m_pCapture = nullptr;
    IAMStreamConfig* m_pConfig = nullptr;
    HRESULT m_hrLoad = E_FAIL;
};

using GraphTest = CComThreadTest;

TEST_F(GraphTest, CapturePinOffersTheCameraFormatsInOrder) {
    // The setting's order is the order expected below: three formats at indexes 0, 1 and 2, the
    // first without a named pixel format and expected as RGB565.
    CCameraSetting camera("synthetic:640x480,320x240-yuy2,160x120-rgb24-vih");
    CCaptureGraph graph;
    ASSERT_EQ(graph.m_hrLoad, S_OK);
    IAMStreamConfig* pConfig = graph.Config();
    ASSERT_NE(pConfig, nullptr);
    int nCount = 0, nSize = 0;
    ASSERT_EQ(pConfig->GetNumberOfCapabilities(&nCount, &nSize), S_OK);
    ASSERT_EQ(nCount, 3);
    ASSERT_EQ(nSize, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    struct Expected {
        const GUID* m_pSubtype;
        LONG m_nWidth;
        ULONG m_cbFormat;
    };
    // The format marked "-vih" is expected with an 88-byte format block, the other two with 1128
    // bytes.
    const Expected expected[] = {{&MEDIASUBTYPE_RGB565, 640, 1128}, {&MEDIASUBTYPE_YUY2, 320, 1128}, {&MEDIASUBTYPE_RGB24, 160, 88}};
    // GetStreamCaps writes a capability structure into this buffer, so it takes the size the pin
    // reported.
    std::vector<BYTE> vCaps(nSize);
    for (int i = 0; i < nCount; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* pmt = nullptr;
        ASSERT_EQ(pConfig->GetStreamCaps(i, &pmt, vCaps.data()), S_OK);
        EXPECT_EQ(pmt->subtype, *expected[i].m_pSubtype);
        EXPECT_EQ(pmt->cbFormat, expected[i].m_cbFormat);
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biWidth, expected[i].m_nWidth);
        // The caller owns the media type and its format block, and must free both for each index.
        DeleteMediaType(pmt);
    }
    AM_MEDIA_TYPE* pmt = nullptr;
    // Index 3 is one past the last of three. S_FALSE is a success code, so a loop testing only for
    // FAILED would not notice the end.
    EXPECT_EQ(pConfig->GetStreamCaps(3, &pmt, vCaps.data()), S_FALSE);
    // 800 x 600 is none of the camera's sizes, so the pin must refuse it although RGB565 itself is
    // offered.
    CMediaType other = MakeVideoType(MEDIASUBTYPE_RGB565, 800, 600);
    EXPECT_EQ(pConfig->SetFormat(&other), VFW_E_INVALIDMEDIATYPE);
}

TEST_F(GraphTest, YuvCameraReachesTheGreyFramesThroughTheConverter) {
    CCameraSetting camera("synthetic:320x240-yuy2");
    CCaptureGraph graph;
    ASSERT_EQ(graph.m_hrLoad, S_OK);
    AM_MEDIA_TYPE* pmt = nullptr;
    std::vector<BYTE> vCaps(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    ASSERT_EQ(graph.Config()->GetStreamCaps(0, &pmt, vCaps.data()), S_OK);
    ASSERT_EQ(graph.Config()->SetFormat(pmt), S_OK);
    DeleteMediaType(pmt);

    IGrayscaleFilter* pGray = Create<IGrayscaleFilter>(CLSID_GrayscaleFilter, IID_IGrayscaleFilter);
    // These limits decide the size checked below: 320 x 240 is scaled by 240 / 320 = 0.75 to 240 x
    // 180, and the height limit of 294 never comes into play.
    LONG nMaxW = 240, nMaxH = 294;
    BYTE nFlags = 0;
    ASSERT_EQ(pGray->SetMaxFrameDim(&nMaxW, &nMaxH), S_OK);
    ASSERT_EQ(pGray->SetOrientation(&nFlags), S_OK);
    IBaseFilter* pGrayFilter = Query<IBaseFilter>(pGray, IID_IBaseFilter);
    ASSERT_EQ(graph.m_pGraph->AddFilter(pGrayFilter, u"Grayscale Filter"), S_OK);
    // The grey filter is given as the filter in the middle and no renderer is named, so the
    // builder supplies one. The next check shows that a converter was added as well.
    ASSERT_EQ(graph.m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, graph.m_pCapture, pGrayFilter, nullptr), S_OK);
    // This is the order of the graph's list, not of the stream: the converter comes after the grey
    // filter here although the picture passes through it first.
    EXPECT_EQ(graph.FilterNames(), (std::vector<std::u16string>{u"Video Capture Filter Source", u"Grayscale Filter",
                                                                 u"RGB565 Converter", u"Video Renderer"}));
    LONG nWidth = 0, nHeight = 0;
    ASSERT_EQ(pGray->GetFrameWidth(&nWidth), S_OK);
    ASSERT_EQ(pGray->GetFrameHeight(&nHeight), S_OK);
    EXPECT_EQ(nWidth, 240);
    EXPECT_EQ(nHeight, 180);

    // One byte a pixel: 240 * 180 = 43200 bytes.
    std::vector<BYTE> vFrame(static_cast<std::size_t>(nWidth) * nHeight);
    // Nothing has run yet, so there is no frame to copy and the call must fail.
    EXPECT_LT(pGray->GetFrame(vFrame.data()), 0);
    IMediaControl* pControl = Query<IMediaControl>(graph.m_pGraph, IID_IMediaControl);
    ASSERT_EQ(pControl->Run(), S_OK);
    // Run returns without promising that a frame has arrived, so the test asks repeatedly.
    ASSERT_TRUE(PollUntil([&] { return pGray->GetFrame(vFrame.data()) == S_OK; })) << "no grey frame came";
    auto [itMin, itMax] = std::minmax_element(vFrame.begin(), vFrame.end());
    // The bare wooden table at least, with its grain: not a flat picture.
    EXPECT_GT(*itMax - *itMin, 20) << "the scene shows a table, not a flat picture";
    ASSERT_EQ(pControl->Stop(), S_OK);
    // Starts at a value that is no filter state, so a GetState that wrote nothing would fail the
    // check.
    OAFilterState state = -1;
    pControl->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    pControl->Release();
    pGrayFilter->Release();
    pGray->Release();
}

TEST_F(GraphTest, ConnectDirectTakesNoConverterButConnectDoes) {
    CCameraSetting camera("synthetic:320x240-rgb24");
    CCaptureGraph graph;
    IBaseFilter* pGray = Create<IBaseFilter>(CLSID_GrayscaleFilter, IID_IBaseFilter);
    graph.m_pGraph->AddFilter(pGray, u"Grayscale Filter");
    IPin* pOut = nullptr;
    IPin* pIn = nullptr;
    ASSERT_EQ(graph.m_pCapture->FindPin(u"Capture", &pOut), S_OK);
    ASSERT_EQ(pGray->FindPin(u"In", &pIn), S_OK);
    // ConnectDirect may only join the two pins as they are. The RGB24 output and the grey input
    // have no common type, so it fails, and the count of two shows that no filter was added on the
    // way.
    EXPECT_LT(graph.m_pGraph->ConnectDirect(pOut, pIn, nullptr), 0);
    EXPECT_EQ(graph.FilterNames().size(), 2u);
    EXPECT_EQ(graph.m_pGraph->Connect(pOut, pIn), S_OK);
    EXPECT_EQ(graph.FilterNames().back(), u"RGB565 Converter");
    IPin* pPeer = nullptr;
    // The input's peer is now the converter's output pin, not the capture pin. Asking that pin for
    // its filter proves the converter sits in the stream and not merely in the graph.
    ASSERT_EQ(pIn->ConnectedTo(&pPeer), S_OK);
    PIN_INFO info{};
    pPeer->QueryPinInfo(&info);
    CLSID clsid{};
    info.pFilter->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_Rgb565Converter);
    // QueryPinInfo returned the filter with a reference of its own, separate from the one on
    // pPeer.
    info.pFilter->Release();
    for (IUnknown* p : std::initializer_list<IUnknown*>{pPeer, pIn, pOut, pGray}) p->Release();
}

TEST_F(GraphTest, CameraControlsFollowTheCamerasRanges) {
    CCameraSetting camera("synthetic");
    CCaptureGraph graph;
    IAMCameraControl* pControl = Query<IAMCameraControl>(graph.m_pCapture, IID_IAMCameraControl);
    // Minimum and maximum start equal, so a GetRange that reported success without filling them
    // would fail the comparison below.
    LONG nMin = -1, nMax = -1, nStep = 0, nDefault = 0, nCaps = 0;
    ASSERT_EQ(pControl->GetRange(CameraControl_Focus, &nMin, &nMax, &nStep, &nDefault, &nCaps), S_OK);
    EXPECT_LT(nMin, nMax);
    // One above the maximum must be refused, not clamped. The minimum, set next, is the lowest
    // value allowed and must read back unchanged.
    EXPECT_EQ(pControl->Set(CameraControl_Focus, nMax + 1, CameraControl_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(pControl->Set(CameraControl_Focus, nMin, CameraControl_Flags_Manual), S_OK);
    LONG nValue = -1, nFlags = 0;
    ASSERT_EQ(pControl->Get(CameraControl_Focus, &nValue, &nFlags), S_OK);
    EXPECT_EQ(nValue, nMin);
    // This overwrites nMin and nMax, so the focus checks have to come before it.
    EXPECT_EQ(pControl->GetRange(CameraControl_Zoom, &nMin, &nMax, &nStep, &nDefault, &nCaps), S_OK);
    // A property the camera lacks has its own error code, distinct from the one for a value out of
    // range.
    EXPECT_EQ(pControl->GetRange(CameraControl_Pan, &nMin, &nMax, &nStep, &nDefault, &nCaps), E_PROP_ID_UNSUPPORTED);
    pControl->Release();
}

TEST_F(GraphTest, WithoutACameraTheDeviceHasNoneToFindOrLoad) {
    CCameraSetting camera("none");
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &kCameraDeviceClass, &info), INVALID_HANDLE_VALUE);
    CCaptureGraph graph;
    EXPECT_LT(graph.m_hrLoad, 0);

    // Takes over from "none" for the rest of the test. The two settings are destroyed in reverse
    // order, this one first.
    CCameraSetting synthetic("synthetic");
    // A camera is present now, so the failure must come from dwSize. The error code checked below
    // tells it from a search that simply found nothing.
    info.dwSize = 1584;
    EXPECT_EQ(FindFirstDevice(DeviceSearchByGuid, &kCameraDeviceClass, &info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    info.dwSize = sizeof info;
    HANDLE hSearch = FindFirstDevice(DeviceSearchByGuid, &kCameraDeviceClass, &info);
    ASSERT_NE(hSearch, INVALID_HANDLE_VALUE);
    EXPECT_NE(info.hDevice, nullptr);
    EXPECT_EQ(std::u16string(info.szLegacyName), u"CAM1:");
    EXPECT_TRUE(FindClose(hSearch));
    // The first close used the handle up, so a second one must report failure.
    EXPECT_FALSE(FindClose(hSearch));
}

TEST_F(GraphTest, ReleasingARunningGraphStopsItsStream) {
    CCameraSetting camera("synthetic:176x144");
    // Declared outside the block so that it outlives the CCaptureGraph and holds the running graph
    // alone once the block ends. Stop is deliberately not called.
    IMediaControl* pControl = nullptr;
    {
        CCaptureGraph graph;
        ASSERT_EQ(graph.m_pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, graph.m_pCapture, nullptr, nullptr), S_OK);
        pControl = Query<IMediaControl>(graph.m_pGraph, IID_IMediaControl);
        ASSERT_EQ(pControl->Run(), S_OK);
    }
    // The last reference ends the stream: its thread is joined and no filter is left behind.
    LONG nObjects = CUnknown::ObjectCount();
    // The objects were counted while the graph still lived, so a lower count afterwards shows that
    // this release destroyed some of them.
    pControl->Release();
    EXPECT_LT(CUnknown::ObjectCount(), nObjects);
}

// A camera whose driver hangs: it starts, then no frame ever comes.
class CStalledCamera : public ICameraSource {
public:
    std::string Describe() const override { return "stalled camera"; }
    const std::vector<CCaptureFormat>& Formats() const override { return m_vFormats; }
    bool Start(std::size_t, std::string&) override { return true; }
    void Stop() override {}
    // Uses up the whole timeout before reporting it, so time passes for the caller as it would
    // with a driver that waits in vain.
    EFrameResult ReadFrame(std::uint8_t*, std::size_t, int nTimeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(nTimeoutMs));
        return EFrameResult::Timeout;
    }
    bool GetControlRange(ECameraControl, CControlRange*) override { return false; }
    bool SetControl(ECameraControl, long) override { return false; }
    bool GetControl(ECameraControl, long*) override { return false; }

private:
    // Formats returns a reference to this member, so the list has to live as long as the camera.
    // Its RGB565 format lets the capture pin join the grey filter without a converter.
    std::vector<CCaptureFormat> m_vFormats{{EPixelFormat::Rgb565, 176, 144, true}};
};

TEST_F(GraphTest, ACameraThatStallsEndsItsStreamInsteadOfLeavingItOpen) {
    auto* pCapture = new CVideoCaptureFilter(nullptr);
    // The test's own reference, given back by NonDelegatingRelease at the end. No graph is
    // involved here to keep the filter alive.
    pCapture->NonDelegatingAddRef();
    // Ownership of the camera passes to the filter.
    ASSERT_EQ(pCapture->UseCamera(std::make_unique<CStalledCamera>()), S_OK);
    IBaseFilter* pGray = Create<IBaseFilter>(CLSID_GrayscaleFilter, IID_IBaseFilter);
    IPin* pIn = nullptr;
    ASSERT_EQ(pGray->FindPin(u"In", &pIn), S_OK);
    ASSERT_EQ(pCapture->GetPin(0)->Connect(pIn, nullptr), S_OK);
    // The receiving filter runs first, so it is ready before the source starts to deliver.
    ASSERT_EQ(pGray->Run(0), S_OK);
    ASSERT_EQ(pCapture->Run(0), S_OK);
    // Capturing starts before the polling, because the message is written when the stall is
    // noticed.
    testing::internal::CaptureStderr();
    HRESULT hr = S_OK;
    // The test drives the stream itself, one DeliverNext after another, until one fails. Three
    // times kStallMs leaves ample room for the filter to notice the stall.
    EXPECT_TRUE(PollUntil([&] { return FAILED(hr = pCapture->DeliverNext(50)); }, 3 * CVideoCaptureFilter::kStallMs))
        << "the stalled camera's stream stayed open";
    std::string strErrors = testing::internal::GetCapturedStderr();
    EXPECT_NE(strErrors.find("stalled camera gives no picture any more"), std::string::npos) << strErrors;
    // The end is final: a later call must fail too, not start waiting for the camera again.
    EXPECT_LT(pCapture->DeliverNext(50), 0);
    // Both filters are stopped before their pins are parted, as pins are not to be disconnected
    // while streaming.
    pCapture->Stop();
    pGray->Stop();
    // Disconnect clears only the pin it is called on, so both ends need the call.
    pIn->Disconnect();
    pCapture->GetPin(0)->Disconnect();
    pIn->Release();
    pGray->Release();
    pCapture->NonDelegatingRelease();
}

}  // namespace
