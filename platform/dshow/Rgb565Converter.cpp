/*
 * Turns RGB24 and YUY2 frames into bottom-up RGB565 frames of the same size. ReadInput decides
 * what is accepted, and the type checks, the type offer and Transform all go through it, so they
 * agree on the input. OutputFor derives the single output type from that input, both to offer it
 * and to check a proposed one.
 */
#include "platform/dshow/Rgb565Converter.h"

#include "platform/camera/PixelFormats.h"
#include "platform/dshow/FilterGraph.h"

namespace {

bool ReadInput(const CMediaType& mt, CVideoGeometry* pGeometry, EPixelFormat* pePixels) {
    if (!ReadVideoGeometry(mt, pGeometry)) return false;
    // The compression must be exactly BI_RGB, so a type with extra flags such as BI_SRCPREROTATE
    // is refused.
    if (mt.subtype == MEDIASUBTYPE_RGB24 && pGeometry->m_nBitCount == 24 && pGeometry->m_dwCompression == BI_RGB) {
        *pePixels = EPixelFormat::Rgb24;
        return true;
    }
    // YUY2 pairs its pixels: the width must be even.
    if (mt.subtype == MEDIASUBTYPE_YUY2 && pGeometry->m_nBitCount == 16 && pGeometry->m_nWidth % 2 == 0) {
        *pePixels = EPixelFormat::Yuy2;
        return true;
    }
    return false;
}

CMediaType OutputFor(const CVideoGeometry& input) {
    // Dropping the sign makes the output bottom-up: an input of 640 by -480 gives 640 by 480.
    LONG nHeight = input.m_nHeight < 0 ? -input.m_nHeight : input.m_nHeight;
    return MakeVideoType(MEDIASUBTYPE_RGB565, input.m_nWidth, nHeight);
}

}  // namespace

CRgb565Converter::CRgb565Converter(IUnknown* pOuter) : CTransformFilter("RGB565 converter", pOuter, CLSID_Rgb565Converter) {}

HRESULT CRgb565Converter::CheckInputType(const CMediaType* pmt) {
    CVideoGeometry geometry;
    EPixelFormat ePixels;
    return ReadInput(*pmt, &geometry, &ePixels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRgb565Converter::CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) {
    CVideoGeometry geometry;
    EPixelFormat ePixels;
    if (!ReadInput(*pmtIn, &geometry, &ePixels)) return VFW_E_TYPE_NOT_ACCEPTED;
    // The format blocks are compared byte by byte, so a proposed type with, say, a frame time
    // filled in is refused.
    return IsEqualMediaType(OutputFor(geometry), *pmtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRgb565Converter::GetOutputType(int iPosition, const CMediaType& mtIn, CMediaType* pmtOut) {
    CVideoGeometry geometry;
    EPixelFormat ePixels;
    if (iPosition != 0 || !ReadInput(mtIn, &geometry, &ePixels)) return VFW_S_NO_MORE_ITEMS;
    *pmtOut = OutputFor(geometry);
    return S_OK;
}

HRESULT CRgb565Converter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    if (pOut == nullptr) return S_FALSE;
    EPixelFormat ePixels;
    CVideoGeometry geometry;
    if (!ReadInput(InputType(), &geometry, &ePixels)) return VFW_E_NOT_CONNECTED;
    LONG nHeight = geometry.m_nHeight < 0 ? -geometry.m_nHeight : geometry.m_nHeight;
    BYTE* pFrom = nullptr;
    BYTE* pTo = nullptr;
    if (FAILED(pIn->GetPointer(&pFrom)) || FAILED(pOut->GetPointer(&pTo))) return E_POINTER;
    // Short samples are dropped rather than read past their end.
    if (static_cast<ULONG>(pIn->GetActualDataLength()) < VideoFrameBytes(geometry) ||
        static_cast<ULONG>(pOut->GetSize()) < static_cast<ULONG>(DibRowBytes(geometry.m_nWidth, 16) * nHeight))
        return S_FALSE;
    // The sign of the height tells the row order for RGB only; YUY2 is top-down either way. RGB24
    // with height 480 is read bottom-up, with -480 top-down.
    bool bTopDown = ePixels == EPixelFormat::Yuy2 || geometry.m_nHeight < 0;
    ConvertFrameToRgb565(ePixels, pFrom, geometry.m_nWidth, nHeight, bTopDown, pTo);
    return S_OK;
}
