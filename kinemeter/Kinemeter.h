#pragma once
// CKinemeter: the motion filter. An in-place transform filter of the filter
// kit that measures each RGB565 frame passing through it (MotionEstimator.h)
// on the graph's streaming thread and signals its still event, an auto-reset
// event, after every frame at rest. IKinemeter reads and clears the
// measurement from the user-interface thread and lets the recognition worker
// wait for a frame at rest; a second, manual-reset event releases that
// waiter when the graph stops, the stream ends or CancelWait is called.

#include "kinemeter/IKinemeter.h"
#include "kinemeter/MotionEstimator.h"
#include "platform/dshow/TransInPlaceFilter.h"

class CKinemeter : public CTransInPlaceFilter, public IKinemeter {
public:
    static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);
    // The filter's registration: name, merit, and two pins of any video.
    static const AMOVIESETUP_FILTER s_sudFilter;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckInputType(const CMediaType* pmt) override;
    HRESULT Transform(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT Stop() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    HRESULT GetMotion(std::int32_t* pnX, std::int32_t* pnY) override;
    HRESULT ResetMotion() override;
    HRESULT WaitForFrame() override;
    HRESULT CancelWait() override;

private:
    explicit CKinemeter(IUnknown* pOuter);
    ~CKinemeter() override;

    CMotionEstimator m_motion;
    HANDLE m_hStillEvent = nullptr;
    // Set while no frame may come: stopped, ended, or a waiter asked to go.
    HANDLE m_hCancelEvent = nullptr;
};
