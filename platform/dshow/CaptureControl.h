#pragma once
// What a capture filter offers beyond being a filter: its device chosen by a
// property bag, its formats (the stream configuration of its capture pin) and
// its camera controls (focus, zoom).

#include "platform/com/OleAuto.h"
#include "platform/dshow/Filter.h"

// Pin categories.
inline constexpr GUID PIN_CATEGORY_CAPTURE{0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID PIN_CATEGORY_PREVIEW{0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

// The capture filter of the device's camera.
inline constexpr CLSID CLSID_VideoCapture{0xF80B6E95, 0xB55A, 0x4619, {0xAE, 0xC4, 0xA1, 0x0E, 0xAE, 0xDE, 0x98, 0x0C}};

struct IErrorLog : public IUnknown {};

struct IPropertyBag : public IUnknown {
    virtual HRESULT Read(LPCWSTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Write(LPCWSTR pszPropName, VARIANT* pVar) = 0;
};

struct IPersistPropertyBag : public IPersist {
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Save(IPropertyBag* pPropBag, BOOL bClearDirty, BOOL bSaveAllProperties) = 0;
};

// One capability of a capture pin, beside its media type.
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    std::int64_t MinFrameInterval;
    std::int64_t MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};

struct IAMStreamConfig : public IUnknown {
    // The format of the pin from now on; only before the pin is connected.
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* pmt) = 0;
    // The current format, task-allocated (DeleteMediaType).
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
    // How many capabilities there are and the size of one capability structure.
    virtual HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
    // Capability iIndex: its media type (task-allocated) and its structure
    // written into pSCC, which holds the size GetNumberOfCapabilities gave.
    virtual HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

enum CameraControlProperty {
    CameraControl_Pan = 0,
    CameraControl_Tilt,
    CameraControl_Roll,
    CameraControl_Zoom,
    CameraControl_Exposure,
    CameraControl_Iris,
    CameraControl_Focus,
};
constexpr LONG CameraControl_Flags_Auto = 0x0001;
constexpr LONG CameraControl_Flags_Manual = 0x0002;

// A property the camera does not have.
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);

struct IAMCameraControl : public IUnknown {
    virtual HRESULT GetRange(LONG nProperty, LONG* pnMin, LONG* pnMax, LONG* pnSteppingDelta, LONG* pnDefault,
                             LONG* pnCapsFlags) = 0;
    // A value outside the range gives E_INVALIDARG.
    virtual HRESULT Set(LONG nProperty, LONG nValue, LONG nFlags) = 0;
    virtual HRESULT Get(LONG nProperty, LONG* pnValue, LONG* pnFlags) = 0;
};

// Answered by pins that belong to a category (the capture filter's pin).
struct IPinCategory : public IUnknown {
    virtual HRESULT GetCategory(GUID* pCategory) = 0;
};

inline constexpr IID IID_IPropertyBag{0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPersistPropertyBag{0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IErrorLog{0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IAMStreamConfig{0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_IAMCameraControl{0xC6E13370, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
// Our own.
inline constexpr IID IID_IPinCategory{0x5D2B7E61, 0x0C4A, 0x4F83, {0x8E, 0x19, 0x6B, 0x3F, 0x72, 0xA4, 0xD5, 0x08}};
