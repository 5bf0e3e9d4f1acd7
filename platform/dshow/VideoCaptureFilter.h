#pragma once
// The video capture filter of the device's camera (CLSID_VideoCapture).
//
// IPersistPropertyBag::Load takes the camera's legacy device name from the
// property "VCapName" and opens the camera behind it (platform/camera). The
// one output pin ("Capture", of PIN_CATEGORY_CAPTURE) offers the camera's
// formats through IAMStreamConfig; the format set there, or the one the
// connection settles on, is the one the camera runs in. The filter is the
// graph's streaming source: the graph's thread calls DeliverNext, which reads
// the camera's next frame into a sample and hands it downstream. When the
// camera ends (the device fails or goes away) or stalls (no frame for
// kStallMs while running), end-of-stream goes downstream once, so that no one
// downstream waits for a frame that will not come. IAMCameraControl reaches
// the camera's focus and zoom.

#include "platform/camera/CameraSource.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/CaptureControl.h"
#include "platform/dshow/MediaSample.h"

#include <chrono>
#include <memory>

class CVideoCaptureFilter : public CBaseFilter, public IPersistPropertyBag, public IAMCameraControl,
                            public IStreamingSource {
public:
    explicit CVideoCaptureFilter(IUnknown* pOuter);
    ~CVideoCaptureFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // IPersist comes with the filter; these are IPersistPropertyBag's own.
    HRESULT GetClassID(CLSID* pClassID) override { return CBaseFilter::GetClassID(pClassID); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL bClearDirty, BOOL bSaveAllProperties) override;

    HRESULT GetRange(LONG nProperty, LONG* pnMin, LONG* pnMax, LONG* pnSteppingDelta, LONG* pnDefault,
                     LONG* pnCapsFlags) override;
    HRESULT Set(LONG nProperty, LONG nValue, LONG nFlags) override;
    HRESULT Get(LONG nProperty, LONG* pnValue, LONG* pnFlags) override;

    HRESULT DeliverNext(DWORD dwTimeoutMs) override;

    // The media type of one of the camera's formats.
    static CMediaType FormatType(const CCaptureFormat& format);
    // The camera behind the filter, for a device of the test's own; Load makes
    // the device's camera. Only before the pin is connected.
    HRESULT UseCamera(std::unique_ptr<ICameraSource> pCamera);

    // A running camera that gives no frame for this long has failed.
    static constexpr int kStallMs = 5000;

private:
    class CCapturePin;
    friend class CCapturePin;

    // Starts the camera in the connected format when the graph leaves Stopped.
    HRESULT StartCamera();

    std::unique_ptr<ICameraSource> m_pCamera;
    std::unique_ptr<CCapturePin> m_pPin;
    bool m_bCameraRunning = false;
    bool m_bEnded = false;  // end-of-stream went out; the streaming thread's
    std::chrono::steady_clock::time_point m_tLastFrame;  // the streaming thread's
    CSamplePool m_pool;
    std::int64_t m_nFrame = 0;
};
