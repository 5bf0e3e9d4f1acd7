/*
 * Feeds a camera's frames into a filter graph as timed media samples. A camera has to be installed
 * first, by Load or UseCamera, since the pin has no formats without one. The pin then turns each
 * camera format into a media type, and after connection the agreed type is matched back to its
 * index in the camera's list. Pause or Run starts the camera with that index, DeliverNext moves
 * one frame per call, and Stop ends the reading. The pin and the filter share the camera, which
 * the filter owns.
 */
#include "platform/dshow/VideoCaptureFilter.h"

#include "platform/camera/CameraChoice.h"
#include "platform/camera/DeviceManager.h"

#include <cstdio>
#include <cstring>

namespace {

// The camera's pace, for the samples' times: 100-nanosecond units a frame.
constexpr REFERENCE_TIME kFrameTime = 10000000 / 15;

// Rgb565 leaves the switch and shares the final return, so that every path yields a GUID
// reference, even for a value outside the cases.
const GUID& SubtypeOf(EPixelFormat ePixels) {
    switch (ePixels) {
    case EPixelFormat::Rgb24: return MEDIASUBTYPE_RGB24;
    case EPixelFormat::Yuy2: return MEDIASUBTYPE_YUY2;
    case EPixelFormat::Rgb565: break;
    }
    return MEDIASUBTYPE_RGB565;
}

// On false the output stays unwritten, so callers must test the result before they use the
// control. They do so by placing this call ahead of GetControlRange or GetControl in one
// short-circuit condition.
bool ControlOf(LONG nProperty, ECameraControl* peControl) {
    if (nProperty == CameraControl_Focus) *peControl = ECameraControl::Focus;
    else if (nProperty == CameraControl_Zoom) *peControl = ECameraControl::Zoom;
    else return false;
    return true;
}

}  // namespace

// The filter's only pin. It holds no format list of its own: every query asks the camera through
// the owner, and the pin itself remembers just the index picked by SetFormat.
class CVideoCaptureFilter::CCapturePin : public CBaseOutputPin, public IAMStreamConfig, public IPinCategory {
public:
    explicit CCapturePin(CVideoCaptureFilter* pFilter)
        : CBaseOutputPin("capture pin", pFilter, u"Capture", u"Capture"), m_pOwner(pFilter) {}

    // Each interface base brings its own IUnknown methods; these three overrides send them all to
    // the one implementation in CBaseOutputPin.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        // The cast selects the base subobject whose method table matches the requested interface;
        // a plain this would not say which one is meant.
        if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
        if (riid == IID_IPinCategory) return GetInterface(static_cast<IPinCategory*>(this), ppv);
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT GetCategory(GUID* pCategory) override {
        if (pCategory == nullptr) return E_POINTER;
        *pCategory = PIN_CATEGORY_CAPTURE;
        return S_OK;
    }

    // Once a format is set, it is the only one the pin offers or accepts;
    // before, the camera's formats in its own order.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        const std::vector<CCaptureFormat>* pFormats = Formats();
        if (pFormats == nullptr || iPosition < 0) return VFW_S_NO_MORE_ITEMS;
        // With a chosen format the list shrinks to one entry. If m_nChosen is 2, position 0 yields
        // format 2 and position 1 ends the enumeration.
        if (m_nChosen >= 0) {
            if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
            iPosition = m_nChosen;
        }
        if (static_cast<std::size_t>(iPosition) >= pFormats->size()) return VFW_S_NO_MORE_ITEMS;
        *pmt = FormatType((*pFormats)[iPosition]);
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        int nFormat = FindFormat(*pmt);
        // The conditional operator binds last, so both tests must hold. With format 2 chosen, a
        // type that matches format 1 is refused although the camera has it.
        return nFormat >= 0 && (m_nChosen < 0 || nFormat == m_nChosen) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override {
        if (pmt == nullptr) return E_POINTER;
        std::lock_guard lock(m_pFilter->Lock());
        // The camera takes its format when it starts and the connection has agreed on a type, so a
        // change is let in only while stopped and unconnected.
        if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
        if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
        // The search covers the whole camera list, not just the format chosen before, so a second
        // SetFormat may replace the first choice.
        int nFormat = FindFormat(*pmt);
        if (nFormat < 0) return VFW_E_INVALIDMEDIATYPE;
        m_nChosen = nFormat;
        return S_OK;
    }
    HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override {
        if (ppmt == nullptr) return E_POINTER;
        CMediaType mt;
        // Position 0 is the chosen format or, without a choice, the camera's first. Once
        // connected, the agreed type is returned instead, but this call must still succeed, which
        // needs a camera.
        if (GetMediaType(0, &mt) != S_OK) return VFW_E_NOT_CONNECTED;
        *ppmt = CreateMediaType(IsConnected() ? &m_mt : &mt);
        return *ppmt != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override {
        if (piCount == nullptr || piSize == nullptr) return E_POINTER;
        // No camera is not an error here: the count is simply 0. The size reported is the number
        // of bytes GetStreamCaps writes, so the caller can provide a large enough buffer.
        const std::vector<CCaptureFormat>* pFormats = Formats();
        *piCount = pFormats != nullptr ? static_cast<int>(pFormats->size()) : 0;
        *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    // Lists every camera format, whether or not SetFormat has narrowed the pin to one. An index
    // out of range gives S_FALSE with a null type.
    HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
        if (ppmt == nullptr || pSCC == nullptr) return E_POINTER;
        *ppmt = nullptr;
        const std::vector<CCaptureFormat>* pFormats = Formats();
        if (pFormats == nullptr || iIndex < 0 || static_cast<std::size_t>(iIndex) >= pFormats->size()) return S_FALSE;
        const CCaptureFormat& format = (*pFormats)[iIndex];
        CMediaType mt = FormatType(format);
        *ppmt = CreateMediaType(&mt);
        if (*ppmt == nullptr) return E_OUTOFMEMORY;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        caps.guid = FORMAT_VideoInfo;
        // A camera format has one fixed size, so the smallest and largest values are equal and no
        // cropping or scaling is offered.
        caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = caps.MinOutputSize = caps.MaxOutputSize =
            SIZE{format.m_nWidth, format.m_nHeight};
        caps.MinFrameInterval = caps.MaxFrameInterval = kFrameTime;
        // The caller passes plain bytes, so the structure is filled locally and copied whole; the
        // buffer must hold sizeof caps bytes.
        std::memcpy(pSCC, &caps, sizeof caps);
        return S_OK;
    }

    // The index of the camera format that the type describes, or -1.
    int FindFormat(const AM_MEDIA_TYPE& mt) {
        // Each format goes through FormatType, the same function that made the offered types, so
        // an offered type compares equal to itself. If two formats give equal types, the lower
        // index wins.
        const std::vector<CCaptureFormat>* pFormats = Formats();
        if (pFormats == nullptr) return -1;
        for (std::size_t i = 0; i < pFormats->size(); ++i)
            if (IsEqualMediaType(FormatType((*pFormats)[i]), mt)) return static_cast<int>(i);
        return -1;
    }

private:
    // Null until the filter has a camera. The list belongs to the camera, so callers use the
    // pointer at once and do not keep it.
    const std::vector<CCaptureFormat>* Formats() {
        return m_pOwner->m_pCamera ? &m_pOwner->m_pCamera->Formats() : nullptr;
    }

    CVideoCaptureFilter* m_pOwner;
    // Index into the camera's formats, or -1 while SetFormat has picked none.
    int m_nChosen = -1;
};

CVideoCaptureFilter::CVideoCaptureFilter(IUnknown* pOuter)
    : CBaseFilter("video capture filter", pOuter, CLSID_VideoCapture), m_pPin(std::make_unique<CCapturePin>(this)) {}

CVideoCaptureFilter::~CVideoCaptureFilter() {
    // Covers a filter that is released without a Stop. It does not look at m_bCameraRunning, so
    // the camera may be stopped here without having been started.
    if (m_pCamera) m_pCamera->Stop();
}

// Static, as it depends on the format alone. The pin uses it both to offer types and to recognise
// them.
CMediaType CVideoCaptureFilter::FormatType(const CCaptureFormat& format) {
    return MakeVideoType(SubtypeOf(format.m_ePixels), format.m_nWidth, format.m_nHeight, format.m_bFullVideoInfo);
}

HRESULT CVideoCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IPersistPropertyBag) return GetInterface(static_cast<IPersistPropertyBag*>(this), ppv);
    if (riid == IID_IAMCameraControl) return GetInterface(static_cast<IAMCameraControl*>(this), ppv);
    if (riid == IID_IStreamingSource) return GetInterface(static_cast<IStreamingSource*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CVideoCaptureFilter::GetPin(int n) { return n == 0 ? m_pPin.get() : nullptr; }

HRESULT CVideoCaptureFilter::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
    if (pPropBag == nullptr) return E_POINTER;
    std::lock_guard lock(m_csFilter);
    // A filter keeps its first camera for life; a second Load is refused before the bag is read.
    if (m_pCamera) return VFW_E_WRONG_STATE;
    VARIANT name;
    VariantInit(&name);
    HRESULT hr = pPropBag->Read(u"VCapName", &name, pErrorLog);
    // Success alone is not enough: a bag may return S_OK without filling in the value, which
    // leaves the variant empty. Anything but a non-null string is refused.
    if (FAILED(hr) || name.vt != VT_BSTR || name.bstrVal == nullptr) {
        VariantClear(&name);
        return E_INVALIDARG;
    }
    // Copied by its stored length, and before VariantClear, which frees the string.
    std::u16string strDevice(name.bstrVal, SysStringLen(name.bstrVal));
    VariantClear(&name);
    CCameraChoice choice;
    if (!CameraOfDevice(strDevice, &choice)) return VFW_E_NOT_FOUND;
    std::string strError;
    std::unique_ptr<ICameraSource> pCamera = OpenCameraSource(choice, strError);
    if (!pCamera) {
        // The user sees only that the camera failed; the reason goes to the terminal.
        std::fprintf(stderr, "moxel: the camera cannot be opened: %s\n", strError.c_str());
        return E_FAIL;
    }
    // UseCamera locks m_csFilter again while this method holds it, so that lock must be one its
    // owner can take twice.
    return UseCamera(std::move(pCamera));
}

// Takes ownership in any case: when the call is refused, the camera is destroyed with the
// parameter.
HRESULT CVideoCaptureFilter::UseCamera(std::unique_ptr<ICameraSource> pCamera) {
    if (!pCamera) return E_POINTER;
    std::lock_guard lock(m_csFilter);
    if (m_pCamera || m_pPin->IsConnected()) return VFW_E_WRONG_STATE;
    m_pCamera = std::move(pCamera);
    return S_OK;
}

HRESULT CVideoCaptureFilter::Save(IPropertyBag* /*pPropBag*/, BOOL /*bClearDirty*/, BOOL /*bSaveAllProperties*/) {
    return E_NOTIMPL;
}

// Pause and Run both call this with the filter lock held. Whichever comes first starts the camera;
// the other finds m_bCameraRunning set and leaves it alone.
HRESULT CVideoCaptureFilter::StartCamera() {
    if (m_bCameraRunning) return S_OK;
    if (!m_pCamera || !m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
    int nFormat = m_pPin->FindFormat(m_pPin->CurrentMediaType());
    std::string strError;
    // The index test comes first, so -1 is never cast to an unsigned index. In that case the
    // message ends with an empty reason.
    if (nFormat < 0 || !m_pCamera->Start(static_cast<std::size_t>(nFormat), strError)) {
        std::fprintf(stderr, "moxel: %s does not start: %s\n", m_pCamera->Describe().c_str(), strError.c_str());
        return VFW_E_RUNTIME_ERROR;
    }
    m_bCameraRunning = true;
    m_bEnded = false;
    // The stall clock counts from the start, not from the last frame of an earlier run; otherwise
    // a long stop would look like a stall at the first timeout.
    m_tLastFrame = std::chrono::steady_clock::now();
    return S_OK;
}

HRESULT CVideoCaptureFilter::Pause() {
    std::lock_guard lock(m_csFilter);
    // The camera starts before the base class changes state, so a camera that fails leaves the
    // filter in the state it had.
    HRESULT hr = StartCamera();
    if (FAILED(hr)) return hr;
    return CBaseFilter::Pause();
}

HRESULT CVideoCaptureFilter::Run(REFERENCE_TIME tStart) {
    std::lock_guard lock(m_csFilter);
    HRESULT hr = StartCamera();
    if (FAILED(hr)) return hr;
    return CBaseFilter::Run(tStart);
}

HRESULT CVideoCaptureFilter::Stop() {
    std::lock_guard lock(m_csFilter);
    if (m_bCameraRunning) m_pCamera->Stop();
    // With the flag cleared, DeliverNext refuses to read and the next Pause or Run starts the
    // camera afresh.
    m_bCameraRunning = false;
    return CBaseFilter::Stop();
}

// One turn of the streaming thread. S_OK means a frame went downstream, S_FALSE that there was
// none this turn and the caller may try again, and an error that reading is over or not possible
// now.
HRESULT CVideoCaptureFilter::DeliverNext(DWORD dwTimeoutMs) {
    // Keeps end-of-stream from going out twice; only a new StartCamera clears the flag.
    if (m_bEnded) return VFW_E_RUNTIME_ERROR;
    if (!m_bCameraRunning || !m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
    CVideoGeometry geometry;
    if (!ReadVideoGeometry(m_pPin->CurrentMediaType(), &geometry)) return VFW_E_NOT_CONNECTED;
    LONG cbFrame = static_cast<LONG>(VideoFrameBytes(geometry));
    IMediaSample* pSample = m_pool.GetSample(cbFrame);
    // Every sample is still held downstream: wait for the next turn.
    if (pSample == nullptr) return S_FALSE;
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    // The camera writes straight into the sample's buffer, whose size follows from the connected
    // type, and waits at most the caller's timeout.
    EFrameResult eResult = m_pCamera->ReadFrame(pBuffer, static_cast<std::size_t>(cbFrame), static_cast<int>(dwTimeoutMs));
    // A single timeout is normal and ends as S_FALSE. Only when the last frame is more than 5000
    // ms old does it become Ended; with timeouts of 100 ms that takes about fifty empty turns.
    if (eResult == EFrameResult::Timeout && std::chrono::steady_clock::now() - m_tLastFrame > std::chrono::milliseconds(kStallMs)) {
        std::fprintf(stderr, "moxel: %s gives no picture any more\n", m_pCamera->Describe().c_str());
        eResult = EFrameResult::Ended;
    }
    HRESULT hr = S_FALSE;
    if (eResult == EFrameResult::Frame) {
        m_tLastFrame = std::chrono::steady_clock::now();
        // Times come from the count of delivered frames, not from a clock. Frame 0 spans 0 to
        // 666666 and frame 1 spans 666666 to 1333332, so neighbours touch without a gap.
        REFERENCE_TIME tStart = m_nFrame * kFrameTime, tEnd = tStart + kFrameTime;
        ++m_nFrame;
        pSample->SetTime(&tStart, &tEnd);
        m_pPin->Deliver(pSample);
        hr = S_OK;
    } else if (eResult == EFrameResult::Ended) {
        m_bEnded = true;
        m_pPin->DeliverEndOfStream();
        hr = VFW_E_RUNTIME_ERROR;
    }
    // Drops this method's own reference on every outcome; a filter downstream that still needs the
    // sample holds one of its own.
    pSample->Release();
    return hr;
}

HRESULT CVideoCaptureFilter::GetRange(LONG nProperty, LONG* pnMin, LONG* pnMax, LONG* pnSteppingDelta, LONG* pnDefault,
                                      LONG* pnCapsFlags) {
    if (pnMin == nullptr || pnMax == nullptr || pnSteppingDelta == nullptr || pnDefault == nullptr || pnCapsFlags == nullptr)
        return E_POINTER;
    ECameraControl eControl;
    CControlRange range;
    // The order matters: the camera must exist before it is asked, and ControlOf must have set
    // eControl before it is passed on.
    if (!m_pCamera || !ControlOf(nProperty, &eControl) || !m_pCamera->GetControlRange(eControl, &range))
        return E_PROP_ID_UNSUPPORTED;
    *pnMin = range.m_nMin;
    *pnMax = range.m_nMax;
    *pnSteppingDelta = range.m_nStep;
    *pnDefault = range.m_nDefault;
    *pnCapsFlags = CameraControl_Flags_Manual;
    return S_OK;
}

HRESULT CVideoCaptureFilter::Set(LONG nProperty, LONG nValue, LONG /*nFlags*/) {
    ECameraControl eControl;
    CControlRange range;
    if (!m_pCamera || !ControlOf(nProperty, &eControl) || !m_pCamera->GetControlRange(eControl, &range))
        return E_PROP_ID_UNSUPPORTED;
    // Both limits are allowed values. The range is asked from the camera on each call, so nothing
    // stored here can go stale; the step is not checked.
    if (nValue < range.m_nMin || nValue > range.m_nMax) return E_INVALIDARG;
    return m_pCamera->SetControl(eControl, nValue) ? S_OK : E_FAIL;
}

HRESULT CVideoCaptureFilter::Get(LONG nProperty, LONG* pnValue, LONG* pnFlags) {
    if (pnValue == nullptr || pnFlags == nullptr) return E_POINTER;
    ECameraControl eControl;
    // The camera reports through a long, which need not be as wide as LONG, hence the local and
    // the cast.
    long nValue = 0;
    if (!m_pCamera || !ControlOf(nProperty, &eControl) || !m_pCamera->GetControl(eControl, &nValue))
        return E_PROP_ID_UNSUPPORTED;
    *pnValue = static_cast<LONG>(nValue);
    *pnFlags = CameraControl_Flags_Manual;
    return S_OK;
}
