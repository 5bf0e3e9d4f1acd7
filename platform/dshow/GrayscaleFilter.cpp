/*
 * Turns RGB565 video into a grey frame that callers can copy, and fills a preview picture of the
 * same size. PlanFor decides which input types are accepted and how large the output is: type
 * checks call it afresh, while OnConnected stores its result for Transform and the getters.
 * Transform builds each frame in a separate buffer and swaps it in under m_csFrame, the lock that
 * GetFrame copies under.
 */
#include "platform/dshow/GrayscaleFilter.h"

#include "platform/camera/FrameFolder.h"

#include <cstring>

namespace {

// No largest size set: a frame is as large as the camera's.
constexpr LONG kNoLimit = kMaxVideoSide;

}  // namespace

CGrayscaleFilter::CGrayscaleFilter(IUnknown* pOuter) : CTransformFilter("grayscale filter", pOuter, CLSID_GrayscaleFilter) {}

HRESULT CGrayscaleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IGrayscaleFilter) return GetInterface(static_cast<IGrayscaleFilter*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

bool CGrayscaleFilter::PlanFor(const CMediaType& mtIn, CGrayGeometry* pGeometry, DWORD* pdwCompression) {
    CVideoGeometry video;
    // The prerotate bit is masked off before the comparison, so bit-field video is accepted with
    // or without it; OnConnected later reads the bit from the compression word handed back here.
    if (mtIn.subtype != MEDIASUBTYPE_RGB565 || !ReadVideoGeometry(mtIn, &video) || video.m_nBitCount != 16 ||
        (video.m_dwCompression & ~BI_SRCPREROTATE) != BI_BITFIELDS)
        return false;
    // Only the size counts here: heights of 240 and -240 plan the same frame, and turning is left
    // to the orientation flags.
    LONG nHeight = video.m_nHeight < 0 ? -video.m_nHeight : video.m_nHeight;
    *pdwCompression = video.m_dwCompression;
    // A limit of 0 means unset and must be replaced, since PlanGrayFrame refuses limits below 1.
    // For 320 x 240 with x and y swapped and limits of 160 x 160, the turned size is 240 x 320,
    // which is reduced to 120 x 160.
    return PlanGrayFrame(video.m_nWidth, nHeight, m_nFlags, m_nMaxWidth > 0 ? m_nMaxWidth : kNoLimit,
                         m_nMaxHeight > 0 ? m_nMaxHeight : kNoLimit, pGeometry);
}

CMediaType CGrayscaleFilter::PreviewType(const CGrayGeometry& geometry) {
    // Top row first, as the grey frame.
    return MakeVideoType(MEDIASUBTYPE_RGB565, geometry.m_nOutWidth, -geometry.m_nOutHeight);
}

HRESULT CGrayscaleFilter::CheckInputType(const CMediaType* pmt) {
    CGrayGeometry geometry;
    DWORD dwCompression = 0;
    return PlanFor(*pmt, &geometry, &dwCompression) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGrayscaleFilter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
    CGrayGeometry geometry;
    DWORD dwCompression = 0;
    if (!PlanFor(*pmtIn, &geometry, &dwCompression)) return VFW_E_TYPE_NOT_ACCEPTED;
    // An input type has exactly one matching output type, the one GetOutputType offers at position
    // 0.
    return IsEqualMediaType(PreviewType(geometry), *pmtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CGrayscaleFilter::GetOutputType(int iPosition, const CMediaType& mtIn, CMediaType* pmtOut) {
    CGrayGeometry geometry;
    DWORD dwCompression = 0;
    if (iPosition != 0 || !PlanFor(mtIn, &geometry, &dwCompression)) return VFW_S_NO_MORE_ITEMS;
    *pmtOut = PreviewType(geometry);
    return S_OK;
}

void CGrayscaleFilter::OnConnected(PIN_DIRECTION dir, const CMediaType& mt) {
    if (dir != PINDIR_INPUT) return;
    DWORD dwCompression = 0;
    // The plan is fixed here for the connection, which is why the set-up calls refuse changes once
    // the input is connected.
    m_bPlanned = PlanFor(mt, &m_geometry, &dwCompression);
    m_bPrerotated = (dwCompression & BI_SRCPREROTATE) != 0;
    std::lock_guard lock(m_csFrame);
    // The buffer takes the new size and the flag is cleared together under the lock, so GetFrame
    // cannot hand out a frame left from an earlier connection, whose size may differ from what the
    // getters now report.
    m_vFrame.assign(static_cast<std::size_t>(m_geometry.m_nOutWidth) * m_geometry.m_nOutHeight, 0);
    m_bHaveFrame = false;
}

HRESULT CGrayscaleFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    if (!m_bPlanned) return VFW_E_NOT_CONNECTED;
    BYTE* pSrc = nullptr;
    if (FAILED(pIn->GetPointer(&pSrc))) return E_POINTER;
    const long nStride = DibRowBytes(m_geometry.m_nSrcWidth, 16);
    // A sample shorter than a frame is not read past its end.
    if (pIn->GetActualDataLength() < nStride * m_geometry.m_nSrcHeight) return S_FALSE;
    BYTE* pPreview = nullptr;
    long nPreviewStride = DibRowBytes(m_geometry.m_nOutWidth, 16);
    // The preview buffer is checked before any work, so a failure here leaves the last grey frame
    // in place. Without an output sample pPreview stays null and only the grey frame is made.
    if (pOut != nullptr && (FAILED(pOut->GetPointer(&pPreview)) || pOut->GetSize() < nPreviewStride * m_geometry.m_nOutHeight))
        return E_UNEXPECTED;
    // After a swap this vector holds an older frame's buffer, which may have another size after a
    // reconnection. At an unchanged size the resize costs nothing.
    m_vMaking.resize(static_cast<std::size_t>(m_geometry.m_nOutWidth) * m_geometry.m_nOutHeight);
    MakeGrayFrame(m_geometry, pSrc, nStride, m_vWork, m_vMaking.data(), pPreview, nPreviewStride);
    {
        // The lock covers only the swap, so GetFrame never waits for a conversion.
        std::lock_guard lock(m_csFrame);
        m_vFrame.swap(m_vMaking);
        m_bHaveFrame = true;
    }
    return pOut != nullptr ? S_OK : S_FALSE;
}

HRESULT CGrayscaleFilter::GetFrameWidth(LONG* pnWidth) {
    if (pnWidth == nullptr) return E_POINTER;
    if (!m_bPlanned) return VFW_E_NOT_CONNECTED;
    *pnWidth = m_geometry.m_nOutWidth;
    return S_OK;
}

HRESULT CGrayscaleFilter::GetFrameHeight(LONG* pnHeight) {
    if (pnHeight == nullptr) return E_POINTER;
    if (!m_bPlanned) return VFW_E_NOT_CONNECTED;
    *pnHeight = m_geometry.m_nOutHeight;
    return S_OK;
}

HRESULT CGrayscaleFilter::GetFrame(BYTE* pBuffer) {
    if (pBuffer == nullptr) return E_POINTER;
    std::lock_guard lock(m_csFrame);
    if (!m_bHaveFrame) return VFW_E_WRONG_STATE;
    // The caller's buffer must hold width times height bytes, as no length is passed to check
    // against.
    std::memcpy(pBuffer, m_vFrame.data(), m_vFrame.size());
    // The pictures of an image folder follow one another from the first frame taken.
    NoteFrameTaken();
    return S_OK;
}

HRESULT CGrayscaleFilter::GetSrcPrerotateFlag(DWORD* pbFlag) {
    if (pbFlag == nullptr) return E_POINTER;
    if (!m_bPlanned) return VFW_E_NOT_CONNECTED;
    *pbFlag = m_bPrerotated ? 1 : 0;
    return S_OK;
}

HRESULT CGrayscaleFilter::UseHacks(DWORD* pdwHacks) {
    if (pdwHacks == nullptr) return E_POINTER;
    // The quirks of the two devices concern their camera drivers, which this
    // platform does not have: the word is kept and nothing else changes.
    m_dwHacks = *pdwHacks;
    return S_OK;
}

HRESULT CGrayscaleFilter::SetMaxFrameDim(LONG* pnWidth, LONG* pnHeight) {
    if (pnWidth == nullptr || pnHeight == nullptr) return E_POINTER;
    if (*pnWidth < 1 || *pnHeight < 1) return E_INVALIDARG;
    if (IsInputConnected()) return VFW_E_ALREADY_CONNECTED;
    m_nMaxWidth = *pnWidth;
    m_nMaxHeight = *pnHeight;
    return S_OK;
}

HRESULT CGrayscaleFilter::SetOrientation(BYTE* pnFlags) {
    if (pnFlags == nullptr) return E_POINTER;
    if (IsInputConnected()) return VFW_E_ALREADY_CONNECTED;
    // Bits other than the three flags are dropped: 12 is kept as 4.
    m_nFlags = *pnFlags & (kOrientSwapXY | kOrientReverseX | kOrientReverseY);
    return S_OK;
}
