/*
 * Copies, frees, compares and builds media types, keeping the rule that a type owns its format
 * block and its own reference on pUnk. CopyMediaType and FreeMediaType do the owning work, and the
 * task-allocated functions and CMediaType are built on them. MakeVideoType turns a subtype and
 * size into a format block, and ReadVideoGeometry reads the size back out of one, refusing short
 * blocks and sides out of range. Frame sizes ignore the sign of the height, which only tells the
 * row order.
 */
#include "platform/dshow/MediaType.h"

#include <cstdlib>
#include <cstring>

namespace {

bool IsRgbSubtype(REFGUID subtype, WORD* pBitCount, DWORD* pCompression) {
    // BI_RGB at 16 bits means 5-5-5, so 5-6-5 has to be announced with BI_BITFIELDS and masks.
    if (subtype == MEDIASUBTYPE_RGB565) {
        *pBitCount = 16;
        *pCompression = BI_BITFIELDS;
    } else if (subtype == MEDIASUBTYPE_RGB555) {
        *pBitCount = 16;
        *pCompression = BI_RGB;
    } else if (subtype == MEDIASUBTYPE_RGB24) {
        *pBitCount = 24;
        *pCompression = BI_RGB;
    } else if (subtype == MEDIASUBTYPE_RGB32) {
        *pBitCount = 32;
        *pCompression = BI_RGB;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Overwrites *pDest without freeing what it held, so the caller passes an empty or already freed
// type.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc) {
    if (pDest == nullptr || pSrc == nullptr) return E_POINTER;
    *pDest = *pSrc;
    pDest->pbFormat = nullptr;
    if (pSrc->cbFormat != 0 && pSrc->pbFormat != nullptr) {
        pDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pSrc->cbFormat));
        if (pDest->pbFormat == nullptr) {
            // The struct copy also brought over pUnk, on which no reference has been taken yet;
            // clearing everything keeps a later FreeMediaType from releasing it.
            std::memset(pDest, 0, sizeof *pDest);
            return E_OUTOFMEMORY;
        }
        std::memcpy(pDest->pbFormat, pSrc->pbFormat, pSrc->cbFormat);
    } else {
        pDest->cbFormat = 0;
    }
    if (pDest->pUnk != nullptr) pDest->pUnk->AddRef();
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk != nullptr) mt.pUnk->Release();
    std::memset(&mt, 0, sizeof mt);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (pmt == nullptr) return nullptr;
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : AM_MEDIA_TYPE{} { CopyMediaType(this, &mt); }

CMediaType::CMediaType(const CMediaType& other) : AM_MEDIA_TYPE{} { CopyMediaType(this, &other); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
    // Freeing comes before copying, so assigning a type to itself would lose the format block.
    if (&mt == this) return *this;
    FreeMediaType(*this);
    CopyMediaType(this, &mt);
    return *this;
}

// The cast selects the AM_MEDIA_TYPE overload; without it this operator would call itself.
CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

CMediaType::~CMediaType() { FreeMediaType(*this); }

bool CMediaType::SetFormat(const void* pFormat, ULONG cb) {
    BYTE* pNew = nullptr;
    if (cb != 0) {
        pNew = static_cast<BYTE*>(CoTaskMemAlloc(cb));
        if (pNew == nullptr) return false;
        std::memcpy(pNew, pFormat, cb);
    }
    // The old block goes only after the copy is made, so a failure leaves the type as it was and
    // pFormat may point into the old block.
    CoTaskMemFree(pbFormat);
    pbFormat = pNew;
    cbFormat = cb;
    return true;
}

bool IsEqualMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    // lSampleSize, the two flags and pUnk do not count, but the format bytes must match exactly,
    // so a different AvgTimePerFrame makes two types unequal.
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype || a.cbFormat != b.cbFormat)
        return false;
    return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

const BITMAPINFOHEADER* CMediaType::BitmapHeader() const {
    if (majortype != MEDIATYPE_Video || formattype != FORMAT_VideoInfo || pbFormat == nullptr ||
        cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    // Points into the format block, so it is valid only until the next SetFormat or assignment.
    return &reinterpret_cast<const VIDEOINFOHEADER*>(pbFormat)->bmiHeader;
}

bool ReadVideoGeometry(const AM_MEDIA_TYPE& mt, CVideoGeometry* pGeometry) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || mt.pbFormat == nullptr ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    VIDEOINFOHEADER header;
    std::memcpy(&header, mt.pbFormat, sizeof header);
    const BITMAPINFOHEADER& bmi = header.bmiHeader;
    LONG nAbsHeight = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    // A height of -480 is tested as 480 but stored as -480; a side of 4096 passes and 4097 does
    // not.
    if (bmi.biWidth <= 0 || bmi.biWidth > kMaxVideoSide || nAbsHeight <= 0 || nAbsHeight > kMaxVideoSide) return false;
    pGeometry->m_subtype = mt.subtype;
    pGeometry->m_nWidth = bmi.biWidth;
    pGeometry->m_nHeight = bmi.biHeight;
    pGeometry->m_nBitCount = bmi.biBitCount;
    pGeometry->m_dwCompression = bmi.biCompression;
    pGeometry->m_bFullVideoInfo = mt.cbFormat == sizeof(VIDEOINFO);
    return true;
}

ULONG VideoFrameBytes(const CVideoGeometry& geometry) {
    LONG nAbsHeight = geometry.m_nHeight < 0 ? -geometry.m_nHeight : geometry.m_nHeight;
    if (geometry.m_nBitCount == 0) return 0;
    // A 24-bit picture 3 wide and 2 high has 9-byte rows padded to 12, so 24 bytes.
    return static_cast<ULONG>(DibRowBytes(geometry.m_nWidth, geometry.m_nBitCount) * nAbsHeight);
}

CMediaType MakeVideoType(REFGUID subtype, LONG nWidth, LONG nHeight, bool bFullVideoInfo, DWORD dwCompressionFlags) {
    VIDEOINFO info{};
    BITMAPINFOHEADER& bmi = info.bmiHeader;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = nWidth;
    bmi.biHeight = nHeight;
    bmi.biPlanes = 1;
    WORD nBitCount = 16;
    DWORD dwCompression = BI_RGB;
    if (!IsRgbSubtype(subtype, &nBitCount, &dwCompression)) {
        // A four-character-code subtype carries its code as the compression.
        dwCompression = subtype.Data1;
        nBitCount = subtype == MEDIASUBTYPE_YV12 ? 12 : 16;
    }
    bmi.biBitCount = nBitCount;
    bmi.biCompression = dwCompression | dwCompressionFlags;
    LONG nAbsHeight = nHeight < 0 ? -nHeight : nHeight;
    // 640x480 in RGB565 gives 1280 * 480 = 614400 bytes, which also becomes lSampleSize.
    bmi.biSizeImage = static_cast<DWORD>(DibRowBytes(nWidth, nBitCount) * nAbsHeight);
    if (subtype == MEDIASUBTYPE_RGB565) {
        info.dwBitMasks[0] = kRgb565RedMask;
        info.dwBitMasks[1] = kRgb565GreenMask;
        info.dwBitMasks[2] = kRgb565BlueMask;
    }
    info.rcSource = RECT{0, 0, nWidth, nAbsHeight};
    info.rcTarget = info.rcSource;

    CMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = bmi.biSizeImage;
    // The masks lie behind the 88-byte header, so the short form leaves them out.
    mt.SetFormat(&info, bFullVideoInfo ? sizeof(VIDEOINFO) : sizeof(VIDEOINFOHEADER));
    return mt;
}
