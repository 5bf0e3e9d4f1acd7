#pragma once
// The grayscale filter's contract: the class and interface the application
// creates and calls. The filter makes 8-bit grey frames of a known size,
// turned by the orientation flags, for the recognition worker, and passes
// the picture on to the preview (turned and sized the same way).
//
// Order of use: create; UseHacks; SetMaxFrameDim; SetOrientation; add to the
// graph; connect its input ("In") to RGB565 video and its output to a video
// renderer; then GetSrcPrerotateFlag, GetFrameWidth and GetFrameHeight, whose
// answers hold for the life of the connection. GetFrame copies the newest
// frame and may be called from any thread while the graph runs. The pointers
// given to the set-up calls are read during the call only.

#include "platform/com/Com.h"

struct IGrayscaleFilter : public IUnknown {
    virtual HRESULT GetFrameWidth(LONG* pnWidth) = 0;
    virtual HRESULT GetFrameHeight(LONG* pnHeight) = 0;
    // Copies width x height bytes of luminance, rows without padding, top row
    // first. Fails while no frame has come.
    virtual HRESULT GetFrame(BYTE* pBuffer) = 0;
    // 1 when the source's pictures come already turned by its driver.
    virtual HRESULT GetSrcPrerotateFlag(DWORD* pbFlag) = 0;
    // The device-quirk word: bit 0 "qtek 8310", bit 1 "sgh-i900".
    virtual HRESULT UseHacks(DWORD* pdwHacks) = 0;
    // The largest frame wanted: frames are made smaller to fit, never larger.
    virtual HRESULT SetMaxFrameDim(LONG* pnWidth, LONG* pnHeight) = 0;
    // 4 swap x and y, 2 reverse x, 1 reverse y.
    virtual HRESULT SetOrientation(BYTE* pnFlags) = 0;
};

inline constexpr CLSID CLSID_GrayscaleFilter{0x645E3584, 0x525B, 0x4A53, {0x8A, 0x30, 0xD5, 0x18, 0x55, 0x1C, 0x2A, 0x50}};
inline constexpr IID IID_IGrayscaleFilter{0x48A45331, 0x8D1E, 0x47EA, {0xA0, 0x7C, 0xA0, 0xBC, 0xA5, 0x5F, 0x30, 0xE0}};

// Orientation flags.
constexpr BYTE kOrientSwapXY = 4;
constexpr BYTE kOrientReverseX = 2;
constexpr BYTE kOrientReverseY = 1;
