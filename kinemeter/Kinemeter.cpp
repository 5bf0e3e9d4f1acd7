/*
 * Ties the motion estimator to the filter graph and to threads that wait for a still picture.
 * CheckInputType has to accept a format first, since this sets the frame size that Transform
 * measures with. Transform then feeds each sample to the estimator and sets the still event when
 * the motion adds up to zero. WaitForFrame waits for that event or for the cancel event, which
 * Stop, EndOfStream and CancelWait set and only Run clears.
 */
#include "kinemeter/Kinemeter.h"

#include "platform/kernel/Kernel.h"

#include <cstring>
#include <new>

namespace {

const AMOVIESETUP_MEDIATYPE s_PinTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};

// The registration names video of any kind; the limit to RGB565 is applied in CheckInputType when
// a pin connects.
const AMOVIESETUP_PIN s_Pins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, s_PinTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, s_PinTypes},
};

// Compressions of RGB565 with colour masks, plain and pre-rotated.
constexpr DWORD kBitFields = BI_BITFIELDS;
constexpr DWORD kBitFieldsPrerotated = BI_BITFIELDS | BI_SRCPREROTATE;

}  // namespace

const AMOVIESETUP_FILTER CKinemeter::s_sudFilter = {&CLSID_Kinemeter, u"Kinemeter", MERIT_NORMAL, 2, s_Pins};

// A failed allocation gives null and E_OUTOFMEMORY instead of an exception. The caller may pass a
// null phr.
CUnknown* CKinemeter::CreateInstance(IUnknown* pOuter, HRESULT* phr) {
    CKinemeter* pFilter = new (std::nothrow) CKinemeter(pOuter);
    if (phr != nullptr) *phr = pFilter != nullptr ? S_OK : E_OUTOFMEMORY;
    return pFilter;
}

CKinemeter::CKinemeter(IUnknown* pOuter) : CTransInPlaceFilter("Kinemeter", pOuter, CLSID_Kinemeter) {
    m_hStillEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hCancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CKinemeter::~CKinemeter() {
    if (m_hStillEvent != nullptr) CloseHandle(m_hStillEvent);
    if (m_hCancelEvent != nullptr) CloseHandle(m_hCancelEvent);
}

HRESULT CKinemeter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IKinemeter) return GetInterface(static_cast<IKinemeter*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CKinemeter::GetSetupData() { return &s_sudFilter; }

// Accepting a type also changes the estimator: the last type accepted sets the block sizes and the
// frame length that Transform checks.
HRESULT CKinemeter::CheckInputType(const CMediaType* pmt) {
    if (pmt == nullptr) return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Video || pmt->subtype != MEDIASUBTYPE_RGB565 || pmt->formattype != FORMAT_VideoInfo ||
        pmt->cbFormat != sizeof(VIDEOINFO) || pmt->pbFormat == nullptr)
        return E_INVALIDARG;
    VIDEOINFO info;
    // Copied out because the format block is plain bytes and need not be aligned for a VIDEOINFO.
    std::memcpy(&info, pmt->pbFormat, sizeof info);
    const BITMAPINFOHEADER& bmi = info.bmiHeader;
    if (bmi.biBitCount != 16 || (bmi.biCompression != kBitFields && bmi.biCompression != kBitFieldsPrerotated))
        return E_INVALIDARG;
    // Narrower or lower than the grid: blocks would hold no pixel.
    LONG nHeight = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    // A negative height marks a top-down picture, so -240 and 240 both count as 240 rows.
    if (!m_motion.SetFrameSize(bmi.biWidth, nHeight)) return E_INVALIDARG;
    return S_OK;
}

HRESULT CKinemeter::Transform(IMediaSample* pSample) {
    if (pSample == nullptr) return E_POINTER;
    BYTE* pData = nullptr;
    if (FAILED(pSample->GetPointer(&pData)) || pData == nullptr) return E_POINTER;
    // A sample shorter than a whole frame goes on unmeasured.
    if (pSample->GetActualDataLength() < 0 ||
        static_cast<std::size_t>(pSample->GetActualDataLength()) < m_motion.FrameBytes())
        return S_OK;
    m_motion.ComputeGrid(pData);
    // The event stays set until a wait takes it, so a wait that begins after a still frame returns
    // at once. The first frame is compared with itself and can therefore set it too.
    if (m_motion.EstimateMotion()) EventModify(m_hStillEvent, EVENT_SET);
    return S_OK;
}

HRESULT CKinemeter::EndOfStream() {
    SetEvent(m_hCancelEvent);
    return CTransInPlaceFilter::EndOfStream();
}

HRESULT CKinemeter::Stop() {
    // Set before the base class stops, so that a blocked waiter is let go first.
    SetEvent(m_hCancelEvent);
    return CTransInPlaceFilter::Stop();
}

HRESULT CKinemeter::Run(REFERENCE_TIME tStart) {
    // Cleared before the base class runs; left set, it would make every wait fail during the new
    // run.
    ResetEvent(m_hCancelEvent);
    return CTransInPlaceFilter::Run(tStart);
}

HRESULT CKinemeter::GetMotion(std::int32_t* pnX, std::int32_t* pnY) {
    // Both pointers are checked before either is written.
    if (pnX == nullptr || pnY == nullptr) return E_POINTER;
    m_motion.GetMotion(pnX, pnY);
    return S_OK;
}

HRESULT CKinemeter::ResetMotion() {
    m_motion.ResetMotion();
    return S_OK;
}

HRESULT CKinemeter::WaitForFrame() {
    // The cancel event comes first, so a stopping graph wins over a pending frame.
    const HANDLE pEvents[2] = {m_hCancelEvent, m_hStillEvent};
    // With both events set, the lowest index is returned, and only that event is affected. A
    // cancelled wait thus leaves a pending still event in place.
    DWORD dwResult = WaitForMultipleObjects(2, pEvents, FALSE, INFINITE);
    if (dwResult == WAIT_OBJECT_0 + 1) return S_OK;
    return dwResult == WAIT_OBJECT_0 ? VFW_E_WRONG_STATE : E_FAIL;
}

HRESULT CKinemeter::CancelWait() {
    SetEvent(m_hCancelEvent);
    return S_OK;
}
