#pragma once
// Media types: what a pin connection carries, as major type, subtype and a
// format block. Video here is always FORMAT_VideoInfo with a bitmap header.
//
// The format block of an AM_MEDIA_TYPE belongs to the type and is allocated
// with CoTaskMemAlloc; FreeMediaType frees it, DeleteMediaType frees the type
// too (for types handed out by GetStreamCaps, GetFormat and the like).
// CMediaType is the owning form used inside filters.

#include "platform/com/Com.h"
#include "platform/ui/DibTypes.h"
#include "platform/ui/UiTypes.h"

#include <vector>

using REFERENCE_TIME = std::int64_t;

// Major types, subtypes and format types.
inline constexpr GUID MEDIATYPE_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_RGB565{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB555{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_YUY2{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_YV12{0x32315659, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88, "a bare video header is 88 bytes");

struct TRUECOLORINFO {
    DWORD dwBitMasks[3];
    RGBQUAD bmiColors[256];
};

// The video header with room for the colour masks or a palette behind the
// bitmap header.
struct VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    union {
        RGBQUAD bmiColors[256];
        DWORD dwBitMasks[3];
        TRUECOLORINFO TrueColorInfo;
    };
};
static_assert(sizeof(VIDEOINFO) == 1128, "a full video header is 1128 bytes");

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// A deep copy; E_OUTOFMEMORY leaves *pDest empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSrc);
// Frees the format block (and the pUnk reference) and empties the type.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// A task-allocated copy, for handing out; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Frees a task-allocated type and its format block; null does nothing.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);

// An owning media type, copyable, with the format block held by the object.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const AM_MEDIA_TYPE& mt);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    ~CMediaType();

    bool IsValid() const { return majortype != GUID_NULL; }
    // Replaces the format block with a copy of cb bytes; false when out of memory.
    bool SetFormat(const void* pFormat, ULONG cb);
    // The bitmap header when this is video with at least a bare video header.
    const BITMAPINFOHEADER* BitmapHeader() const;
};

// The whole types compared, format blocks included.
bool IsEqualMediaType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// What a video type describes, read from its bitmap header.
struct CVideoGeometry {
    GUID m_subtype;
    LONG m_nWidth;
    LONG m_nHeight;  // as stored: positive bottom-up, negative top-down
    WORD m_nBitCount;
    DWORD m_dwCompression;
    bool m_bFullVideoInfo;  // the block is a whole VIDEOINFO (1128 bytes)
};

// Largest picture side any filter here accepts.
constexpr LONG kMaxVideoSide = 4096;

// False for anything but FORMAT_VideoInfo video whose block holds at least a
// bare video header and whose size is inside the accepted range.
bool ReadVideoGeometry(const AM_MEDIA_TYPE& mt, CVideoGeometry* pGeometry);

// A video type of the subtype and size: a whole VIDEOINFO, or with
// bFullVideoInfo false only the 88-byte header (as some drivers report). RGB565
// carries its colour masks and BI_BITFIELDS; dwCompressionFlags are or-ed into
// the compression (BI_SRCPREROTATE). The sample size is that of one frame.
CMediaType MakeVideoType(REFGUID subtype, LONG nWidth, LONG nHeight, bool bFullVideoInfo = true,
                         DWORD dwCompressionFlags = 0);

// Bytes in one frame of a video type (rows padded as bitmaps are); 0 when the
// geometry is not known.
ULONG VideoFrameBytes(const CVideoGeometry& geometry);
