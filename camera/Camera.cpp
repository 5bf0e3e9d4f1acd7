/*
 * Builds, runs and tears down the DirectShow graph that brings camera pictures to the preview and
 * the recognition worker. BuildGraph runs its steps in a fixed order under one critical section,
 * and each failing step releases all that was built, so the graph is either complete or gone.
 * Release drops the graph but keeps the started flag, the control ranges and the macro mode, from
 * which Restart sets up a new graph. The methods nest their locking freely, because a critical
 * section can be entered again by the thread that owns it.
 */
#include "camera/Camera.h"

#include "base/Assert.h"
#include "base/Utf.h"
#include "camera/CaptureFormat.h"
#include "camera/PropertyBag.h"
#include "net/Log.h"
#include "platform/camera/DeviceManager.h"
#include "platform/com/ComPtr.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/PowerRequirement.h"
#include "platform/dshow/GuidNames.h"
#include "platform/ui/Window.h"
#include "settings/Settings.h"

#include <algorithm>
#include <vector>

namespace {

// Takes the pointer by reference so that the member itself becomes null. A second Release then
// finds nothing to do, and the null tests elsewhere tell whether a graph is up.
template <class TInterface>
void ReleaseAndNull(TInterface*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// Returns null for a value outside the four rotations, and ReadOrientation then writes no log
// record.
const char* DisplayOrientationName(DWORD dwOrientation) {
    switch (dwOrientation) {
    case DMDO_0: return "DMDO_0";
    case DMDO_90: return "DMDO_90";
    case DMDO_180: return "DMDO_180";
    case DMDO_270: return "DMDO_270";
    default: return nullptr;
    }
}

// Reads up to the terminating zero, so the text must have one.
std::string Narrow(const WCHAR* psz) { return Utf16ToUtf8Lossy(std::u16string_view(psz)); }

}  // namespace

CCamera::CCamera() {
    InitializeCriticalSection(&m_csCamera);
    CoInitializeEx(nullptr, 0);
}

// The order matters: the interfaces must be released while COM is still initialized on this
// thread, and ReleaseAndSave still enters the critical section, which therefore goes last.
CCamera::~CCamera() {
    ReleaseAndSave();
    CoUninitialize();
    DeleteCriticalSection(&m_csCamera);
}

// The one-time start: builds the first graph, reads the focus and zoom ranges that later restarts
// reuse, and loads the macro setting. After a failed build m_bStarted stays false, so Start can be
// called again. A second call after success returns false and leaves the running graph alone.
bool CCamera::Start() {
    if (m_bStarted) {
        Trace("Camera already initialized");
        return false;
    }
    if (!BuildGraph()) {
        g_Log.Record("ERROR", "Couldn't create graph");
        return false;
    }
    // BuildGraph returned true, so LoadCaptureFilter has set m_pCameraControl and it needs no null
    // test here.
    EnterCriticalSection(&m_csCamera);
    LONG nStep = 0, nDefault = 0, nCaps = 0;
    // m_bMacro is still false: the first focus and zoom are the normal mode's.
    bool bFocus = SUCCEEDED(m_pCameraControl->GetRange(CameraControl_Focus, &m_nFocusMin, &m_nFocusMax, &nStep, &nDefault, &nCaps)) &&
                  SUCCEEDED(m_pCameraControl->Set(CameraControl_Focus, m_bMacro ? m_nFocusMin : m_nFocusMax, CameraControl_Flags_Manual));
    g_Log.Record("CanFocus", "%s", bFocus ? "true" : "false");
    // Normal mode takes the middle of the zoom range, in whole numbers: a range of 0 to 5 gives 2.
    // A camera without focus or zoom is only logged and does not fail the start.
    bool bZoom = SUCCEEDED(m_pCameraControl->GetRange(CameraControl_Zoom, &m_nZoomMin, &m_nZoomMax, &nStep, &nDefault, &nCaps)) &&
                 SUCCEEDED(m_pCameraControl->Set(CameraControl_Zoom, m_bMacro ? m_nZoomMin : (m_nZoomMin + m_nZoomMax) / 2,
                                                 CameraControl_Flags_Manual));
    g_Log.Record("CanZoom", "%s", bZoom ? "true" : "false");
    // Has to follow the range queries, since SetMacro applies a mode only when m_nFocusMax is
    // already known.
    LoadMacro();
    // From here on BuildGraph no longer logs the capture formats or dumps the graph, so these
    // records come from the first build only.
    m_bStarted = true;
    LeaveCriticalSection(&m_csCamera);
    return true;
}

// Does nothing before a successful Start. A new graph has a new capture filter, so the mode has to
// be applied again. If the build fails, m_bStarted stays set and a later Restart tries once more.
void CCamera::Restart() {
    if (m_bStarted && BuildGraph()) ApplyFocusAndZoom();
}

// Uses the ranges that Start stored, without asking the camera again. With focus 10 to 200 and
// zoom 0 to 100, macro mode sets 10 and 0, normal mode 200 and 50.
void CCamera::ApplyFocusAndZoom() {
    EnterCriticalSection(&m_csCamera);
    if (m_pCameraControl != nullptr) {
        // The results do not matter: a camera without the control keeps its own setting.
        m_pCameraControl->Set(CameraControl_Focus, m_bMacro ? m_nFocusMin : m_nFocusMax, CameraControl_Flags_Manual);
        m_pCameraControl->Set(CameraControl_Zoom, m_bMacro ? m_nZoomMin : (m_nZoomMin + m_nZoomMax) / 2,
                              CameraControl_Flags_Manual);
    }
    LeaveCriticalSection(&m_csCamera);
}

// The mode is stored even while no graph is up, and Restart then applies it. Without a positive
// focus maximum nothing is sent to the camera from here, so the zoom stays as it is too.
void CCamera::SetMacro(bool bMacro) {
    EnterCriticalSection(&m_csCamera);
    m_bMacro = bMacro;
    if (m_pCameraControl != nullptr && m_nFocusMax > 0) ApplyFocusAndZoom();
    LeaveCriticalSection(&m_csCamera);
}

// False while the graph is released, even if the range is known from Start, because the answer
// also depends on a live camera control.
bool CCamera::HasFocusRange() {
    EnterCriticalSection(&m_csCamera);
    bool bRange = m_pCameraControl != nullptr && m_nFocusMax > 0;
    LeaveCriticalSection(&m_csCamera);
    return bRange;
}

// If the setting cannot be read, the mode stays normal and m_bMacroLoaded stays false, which keeps
// ReleaseAndSave from writing a mode that was never loaded over the stored one.
void CCamera::LoadMacro() {
    bool bMacro = false;
    if (!ReadBoolSetting(s_pszMacro, false, &bMacro)) {
        Trace("Couldn't open registry key");
        return;
    }
    m_bMacroLoaded = true;
    SetMacro(bMacro);
}

// The orientation is read only while a graph is being built, so a running one must be released
// first: BuildGraph returns early when m_pGraph is still set. Before Start the value is just
// stored, as Restart then does nothing.
void CCamera::SetOrientation(BYTE nFlags) {
    if (!StoreOrientation(nFlags, GetDisplayOrientation())) Trace("CCamera::SetOrientation(): Couldn't open registry key");
    if (m_bStarted) Release();
    Restart();
}

void CCamera::Release() {
    // A worker waiting for a picture at rest holds the lock: let it go first,
    // since no picture may come once the graph stops.
    if (m_pMotion != nullptr) m_pMotion->CancelWait();
    EnterCriticalSection(&m_csCamera);
    if (m_pMediaControl != nullptr) m_pMediaControl->Stop();
    // The video window is hidden and parted from its owner while its interface is still there, so
    // that it does not linger as a child of the preview window after the graph goes.
    if (m_pVideoWindow != nullptr) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
    }
    ReleaseAndNull(m_pGraph);
    ReleaseAndNull(m_pCaptureBuilder);
    ReleaseAndNull(m_pCaptureFilter);
    ReleaseAndNull(m_pMediaControl);
    ReleaseAndNull(m_pVideoWindow);
    ReleaseAndNull(m_pGrayscale);
    ReleaseAndNull(m_pMotion);
    ReleaseAndNull(m_pCameraControl);
    // Ends the hold on the camera's power that HoldCameraDevice took. It comes last, after the
    // filters that use the device are released.
    if (m_hPowerReq != nullptr) {
        ReleasePowerRequirement(m_hPowerReq);
        m_hPowerReq = nullptr;
    }
    LeaveCriticalSection(&m_csCamera);
}

// Saves the macro mode only once LoadMacro has read it. A build that fails during the first start
// therefore leaves the stored setting untouched.
void CCamera::ReleaseAndSave() {
    EnterCriticalSection(&m_csCamera);
    if (m_bMacroLoaded && !WriteBoolSetting(s_pszMacro, m_bMacro)) Trace("Couldn't open registry key");
    Release();
    LeaveCriticalSection(&m_csCamera);
}

// The common exit of the build steps: logs the text, releases the whole graph and returns false,
// so that a step can end with "return Fail(...)". Every interface member is null afterwards, so a
// caller must not use them again. Raw pointers held in locals are not covered and have to be freed
// before the call.
bool CCamera::Fail(const char* pszText) {
    g_Log.Record("ERROR", "%s", pszText);
    ReleaseAndSave();
    return false;
}

BYTE CCamera::ReadOrientation() {
    DWORD dwDisplay = GetDisplayOrientation();
    if (const char* pszName = DisplayOrientationName(dwDisplay)) g_Log.Record("DisplayOrientation", "%s", pszName);
    return LoadOrientation(dwDisplay);
}

// Returns true at once when a graph is already up. Otherwise the steps run until one returns
// false, and that step has already released everything, so nothing is left to undo here.
bool CCamera::BuildGraph() {
    EnterCriticalSection(&m_csCamera);
    if (m_pGraph != nullptr) {
        Trace("Graph already created, returning");
        LeaveCriticalSection(&m_csCamera);
        return true;
    }
    BYTE nOrientation = ReadOrientation();
    std::u16string strDevice;
    // Each step relies on those before it: the capture filter needs the device name, the format
    // must be set before the stream is rendered, the motion filter is spliced into an existing
    // connection, and the preview is placed by the frame size read just before.
    bool bBuilt = CreateGraphObjects() && HoldCameraDevice(&strDevice) && LoadCaptureFilter(strDevice) &&
                  ChooseCaptureFormat() && AddGrayscaleFilter(nOrientation) && AddMotionFilter() && ReadFrameSize() &&
                  ShowPreview();
    if (bBuilt) {
        // The graph runs only after the preview window has its owner, style and place.
        if (FAILED(m_pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl))))
            bBuilt = Fail("QueryInterface(IID_IMediaControl) failed");
        else if (FAILED(m_pMediaControl->Run()))
            bBuilt = Fail("IMediaControl::Run() failed");
    }
    LeaveCriticalSection(&m_csCamera);
    return bBuilt;
}

bool CCamera::CreateGraphObjects() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_pGraph))))
        return Fail("Couldn't instantiate CLSID_FilterGraph");
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                reinterpret_cast<void**>(&m_pCaptureBuilder))))
        return Fail("Couldn't instantiate CLSID_CaptureGraphBuilder");
    if (FAILED(m_pCaptureBuilder->SetFiltergraph(m_pGraph))) return Fail("ICaptureGraphBuilder2::SetFiltergraph() failed");
    if (FAILED(CoCreateInstance(CLSID_VideoCapture, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&m_pCaptureFilter))))
        return Fail("Couldn't instantiate CLSID_VideoCapture");
    return true;
}

// Finds the camera driver, requests full power for it and hands its name to LoadCaptureFilter. The
// requirement lasts until Release.
bool CCamera::HoldCameraDevice(std::u16string* pstrDevice) {
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    HANDLE hSearch = FindFirstDevice(DeviceSearchByGuid, &kCameraDeviceClass, &info);
    // A search can succeed for a device whose driver is not loaded, so the device handle is tested
    // as well.
    bool bFound = hSearch != nullptr && hSearch != INVALID_HANDLE_VALUE && info.hDevice != nullptr;
    // The search handle can go at once, since the name needed below is already in info.
    if (hSearch != nullptr && hSearch != INVALID_HANDLE_VALUE) FindClose(hSearch);
    if (!bFound) {
        // A device without a camera driver: no record of the build's own.
        ReleaseAndSave();
        return false;
    }
    m_hPowerReq = SetPowerRequirement(info.szLegacyName, D0, POWER_NAME | POWER_FORCE, nullptr, 0);
    *pstrDevice = info.szLegacyName;
    return true;
}

// Tells the capture filter which device to open by loading it from a property bag that holds the
// driver's name under VCapName. The camera control is asked for only after that.
bool CCamera::LoadCaptureFilter(const std::u16string& strDevice) {
    TComPtr<IPersistPropertyBag> pPersist;
    if (FAILED(m_pCaptureFilter->QueryInterface(IID_IPersistPropertyBag, pPersist.Out())))
        return Fail("QueryInterface(IID_IPersistPropertyBag) failed");
    CPropertyBag bag;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(strDevice.c_str());
    HRESULT hrWrite = bag.Write(u"VCapName", &name);
    HRESULT hrLoad = SUCCEEDED(hrWrite) ? pPersist->Load(&bag, nullptr) : E_FAIL;
    // Cleared before either result is tested, so the string is freed on the failure paths too, and
    // not before Load, which may still read it.
    VariantClear(&name);
    if (FAILED(hrWrite)) return Fail("IPropertyBag::Write() failed");
    if (FAILED(hrLoad)) return Fail("IPropertyBag::Load() failed");
    if (FAILED(m_pCaptureFilter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&m_pCameraControl))))
        return Fail("QueryInterface(IID_IAMCameraControl) failed");
    if (FAILED(m_pGraph->AddFilter(m_pCaptureFilter, u"Video Capture Filter Source")))
        return Fail("IGraphBuilder::AddFilter() failed");
    return true;
}

// Walks the formats the camera offers and keeps the best so far in pChosen. Each media type from
// GetStreamCaps belongs to this method and is freed once: when passed over, when replaced, or
// after SetFormat.
bool CCamera::ChooseCaptureFormat() {
    TComPtr<IAMStreamConfig> pConfig;
    if (FAILED(m_pCaptureBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pCaptureFilter,
                                                IID_IAMStreamConfig, pConfig.Out())))
        return Fail("FindInterface(IID_IAMStreamConfig) failed");
    int nCount = 0, nSize = 0;
    if (FAILED(pConfig->GetNumberOfCapabilities(&nCount, &nSize)))
        return Fail("IAMStreamConfig::GetNumberOfCapabilities() failed");
    // Scratch space for the capability structures, needed only here.
    std::vector<BYTE> vCaps(static_cast<std::size_t>(std::max(nSize, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)))));
    RECT rc{};
    GetClientRect(m_hWndPreviewOwner, &rc);
    // The longer side of the preview window, whichever way it is turned: 240x320 and 320x240 both
    // give 320.
    const long nLargest = std::max(rc.right - rc.left, rc.bottom - rc.top);
    AM_MEDIA_TYPE* pChosen = nullptr;
    for (int i = 0; i < nCount; ++i) {
        AM_MEDIA_TYPE* pmt = nullptr;
        if (FAILED(pConfig->GetStreamCaps(i, &pmt, vCaps.data()))) {
            // The earlier choice is a raw pointer that Fail knows nothing of, so it is freed
            // first.
            DeleteMediaType(pChosen);
            return Fail("IAMStreamConfig::GetStreamCaps() failed");
        }
        // Only a whole VIDEOINFO describes the format; a bare 88-byte header is passed over.
        if (pmt == nullptr || pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo ||
            pmt->cbFormat != sizeof(VIDEOINFO) || pmt->pbFormat == nullptr) {
            DeleteMediaType(pmt);
            continue;
        }
        const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFO*>(pmt->pbFormat)->bmiHeader;
        if (!m_bStarted) {
            Trace("Capture format: subtype %S, %dx%d", GetGuidName(pmt->subtype), bmi.biWidth, bmi.biHeight);
            g_Log.Record("CaptureFormat", "%s, %dx%d", GetGuidName(pmt->subtype), bmi.biWidth, bmi.biHeight);
        }
        bool bTake = FitsCaptureLimit(bmi.biWidth, bmi.biHeight, nLargest);
        if (bTake && pChosen != nullptr) {
            // The chosen format's header lies inside its media type, so pChosen may be freed only
            // after this comparison.
            const BITMAPINFOHEADER& chosen = reinterpret_cast<const VIDEOINFO*>(pChosen->pbFormat)->bmiHeader;
            bTake = ReplacesCaptureChoice(chosen.biWidth, chosen.biHeight, bmi.biWidth, bmi.biHeight);
        }
        if (!bTake) {
            DeleteMediaType(pmt);
            continue;
        }
        DeleteMediaType(pChosen);
        pChosen = pmt;
    }
    // Reached with null when no format was offered, or none was a whole VIDEOINFO within the
    // limit.
    if (pChosen == nullptr) return Fail("Couldn't choose appropriate format");
    HRESULT hr = pConfig->SetFormat(pChosen);
    DeleteMediaType(pChosen);
    if (FAILED(hr)) return Fail("IAMStreamConfig::SetFormat() failed");
    return true;
}

// Sets the filter up with the quirks, the window size and the orientation before RenderStream
// connects it, then renders the capture pin through it to a default renderer.
bool CCamera::AddGrayscaleFilter(BYTE nOrientation) {
    if (FAILED(CoCreateInstance(CLSID_GrayscaleFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IGrayscaleFilter,
                                reinterpret_cast<void**>(&m_pGrayscale))))
        return Fail("Couldn't instantiate CLSID_GrayscaleFilter");
    if (FAILED(m_pGrayscale->UseHacks(&g_DeviceQuirks))) return Fail("CGrayscaleFilter::UseHacks() failed");
    RECT rc{};
    GetClientRect(m_hWndPreviewOwner, &rc);
    LONG nWidth = rc.right - rc.left, nHeight = rc.bottom - rc.top;
    if (FAILED(m_pGrayscale->SetMaxFrameDim(&nWidth, &nHeight))) return Fail("CGrayscaleFilter::SetMaxFrameDim() failed");
    if (FAILED(m_pGrayscale->SetOrientation(&nOrientation))) return Fail("CGrayscaleFilter::SetOrientation() failed");
    TComPtr<IBaseFilter> pFilter;
    if (FAILED(m_pGrayscale->QueryInterface(IID_IBaseFilter, pFilter.Out()))) return Fail("QueryInterface(IID_IBaseFilter) failed");
    if (FAILED(m_pGraph->AddFilter(pFilter.Get(), u"Grayscale Filter"))) return Fail("IGraphBuilder::AddFilter() failed");
    // Graph building may insert a converter between the capture and grayscale filters, which is
    // why SpliceMotionFilter asks for the upstream pin instead of assuming the capture filter.
    if (FAILED(m_pCaptureBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_pCaptureFilter, pFilter.Get(), nullptr)))
        return Fail("ICaptureGraphBuilder2::RenderStream() failed");
    return true;
}

bool CCamera::AddMotionFilter() {
    if (FAILED(CoCreateInstance(CLSID_Kinemeter, nullptr, CLSCTX_INPROC_SERVER, IID_IKinemeter,
                                reinterpret_cast<void**>(&m_pMotion))))
        return Fail("Couldn't instantiate CLSID_Kinemeter");
    TComPtr<IBaseFilter> pFilter;
    if (FAILED(m_pMotion->QueryInterface(IID_IBaseFilter, pFilter.Out()))) return Fail("QueryInterface(IID_IBaseFilter) failed");
    if (FAILED(m_pGraph->AddFilter(pFilter.Get(), u"Kinemeter"))) return Fail("IGraphBuilder::AddFilter() failed");
    return SpliceMotionFilter(pFilter.Get());
}

// capture -> (converter) -> grayscale becomes capture -> (converter) -> Kinemeter -> grayscale.
bool CCamera::SpliceMotionFilter(IBaseFilter* pMotionFilter) {
    TComPtr<IBaseFilter> pGrayFilter;
    if (FAILED(m_pGrayscale->QueryInterface(IID_IBaseFilter, pGrayFilter.Out()))) return Fail("QueryInterface(IID_IBaseFilter) failed");
    TComPtr<IPin> pGrayIn, pUpstream, pMotionIn, pMotionOut;
    if (FAILED(pGrayFilter->FindPin(u"In", pGrayIn.Address()))) return Fail("IBaseFilter::FindPin() failed");
    // The neighbour has to be asked for while the pins are still connected; after Disconnect the
    // grayscale pin no longer knows it.
    if (FAILED(pGrayIn->ConnectedTo(pUpstream.Address()))) return Fail("IPin::ConnectedTo() failed");
    // Disconnect parts only the pin it is given, so both ends need a call.
    if (FAILED(m_pGraph->Disconnect(pUpstream.Get())) || FAILED(m_pGraph->Disconnect(pGrayIn.Get())))
        return Fail("IGraphBuilder::Disconnect() failed");
    if (FAILED(pMotionFilter->FindPin(u"In", pMotionIn.Address())) || FAILED(pMotionFilter->FindPin(u"Out", pMotionOut.Address())))
        return Fail("IBaseFilter::FindPin() failed");
    // ConnectDirect adds no filters in between, so the motion filter has to accept what the
    // upstream pin delivers and pass on what the grayscale filter takes.
    if (FAILED(m_pGraph->ConnectDirect(pUpstream.Get(), pMotionIn.Get(), nullptr)) ||
        FAILED(m_pGraph->ConnectDirect(pMotionOut.Get(), pGrayIn.Get(), nullptr)))
        return Fail("IGraphBuilder::ConnectDirect() failed");
    return true;
}

bool CCamera::ReadFrameSize() {
    DWORD dwPrerotate = 0;
    if (FAILED(m_pGrayscale->GetSrcPrerotateFlag(&dwPrerotate))) return Fail("IGrayscaleFilter::GetSrcPrerotateFlag() failed");
    if (g_Log.m_bUploadEnabled && !m_bStarted) {
        // A failed dump has released the graph: the build ends there.
        if (!DumpGraph()) return false;
        g_Log.Record("SrcPrerotate", "%s", dwPrerotate != 0 ? "true" : "false");
    }
    LONG nWidth = 0, nHeight = 0;
    if (FAILED(m_pGrayscale->GetFrameWidth(&nWidth))) return Fail("IGrayscaleFilter::GetFrameWidth() failed");
    if (FAILED(m_pGrayscale->GetFrameHeight(&nHeight))) return Fail("IGrayscaleFilter::GetFrameHeight() failed");
    m_nFrameWidth = nWidth;
    m_nFrameHeight = nHeight;
    return true;
}

bool CCamera::ShowPreview() {
    if (FAILED(m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow))))
        return Fail("QueryInterface(IID_IVideoWindow) failed");
    OAHWND hOwner = reinterpret_cast<OAHWND>(m_hWndPreviewOwner);
    if (FAILED(m_pVideoWindow->put_Owner(hOwner))) return Fail("IVideoWindow::put_Owner() failed");
    if (FAILED(m_pVideoWindow->put_MessageDrain(hOwner))) return Fail("IVideoWindow::put_MessageDrain() failed");
    if (FAILED(m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS))) return Fail("IVideoWindow::put_WindowStyle() failed");
    RECT rcClient{};
    GetClientRect(m_hWndPreviewOwner, &rcClient);
    RECT rc = PlacePreview(rcClient.right - rcClient.left, rcClient.bottom - rcClient.top, m_nFrameWidth, m_nFrameHeight);
    // The position call wants width and height, not the right and bottom edges.
    if (FAILED(m_pVideoWindow->SetWindowPosition(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top)))
        return Fail("IVideoWindow::SetWindowPosition() failed");
    return true;
}

// Logs the filters and traces their pins. Only a missing graph or a failed enumeration makes it
// return false; a filter or pin that gives no information is skipped.
bool CCamera::DumpGraph() {
    EnterCriticalSection(&m_csCamera);
    bool bDumped = m_pGraph != nullptr;
    TComPtr<IEnumFilters> pFilters;
    if (bDumped && FAILED(m_pGraph->EnumFilters(pFilters.Address()))) bDumped = Fail("IGraphBuilder::EnumFilters() failed");
    if (bDumped) Trace("Dumping graph");
    IBaseFilter* pFilter = nullptr;
    // bDumped is tested before Next because pFilters is null when there was no graph or the
    // enumeration failed.
    for (int nFilter = 0; bDumped && pFilters->Next(1, &pFilter, nullptr) == S_OK; ++nFilter) {
        FILTER_INFO info{};
        if (SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
            Trace("Filter #%d: %S", nFilter, Narrow(info.achName).c_str());
            g_Log.Record("DShowFilter", "(%d) %s", nFilter, Narrow(info.achName).c_str());
            // QueryFilterInfo adds a reference to the graph it reports, as QueryPinInfo does for
            // the filter below. Without these releases the graph and its filters would outlive
            // Release.
            if (info.pGraph != nullptr) info.pGraph->Release();
        }
        TComPtr<IEnumPins> pPins;
        if (FAILED(pFilter->EnumPins(pPins.Address()))) {
            bDumped = Fail("IBaseFilter::EnumPins() failed");
        } else {
            IPin* pPin = nullptr;
            for (int nPin = 0; pPins->Next(1, &pPin, nullptr) == S_OK; ++nPin) {
                PIN_INFO pin{};
                if (SUCCEEDED(pPin->QueryPinInfo(&pin))) {
                    Trace("\tPin #%d: %S [%s]", nPin, Narrow(pin.achName).c_str(), pin.dir == PINDIR_OUTPUT ? "Out" : "In");
                    if (pin.pFilter != nullptr) pin.pFilter->Release();
                }
                pPin->Release();
            }
        }
        // The enumerator's own reference keeps the filter alive up to here, even when Fail has
        // just released the graph.
        pFilter->Release();
    }
    LeaveCriticalSection(&m_csCamera);
    return bDumped;
}

void CCamera::GetFrameSize(int* pnWidth, int* pnHeight) {
    *pnWidth = m_nFrameWidth;
    *pnHeight = m_nFrameHeight;
}

// Gives E_POINTER while no graph is up, as between Release and Restart. The pointer is tested and
// used without entering the lock here.
HRESULT CCamera::WaitForFrame() { return m_pMotion != nullptr ? m_pMotion->WaitForFrame() : E_POINTER; }

HRESULT CCamera::GetFrame(BYTE* pBuffer) { return m_pGrayscale != nullptr ? m_pGrayscale->GetFrame(pBuffer) : E_POINTER; }
