#pragma once
// The built-in grayscale filter (CLSID_GrayscaleFilter): a transform filter
// that keeps the newest frame as grey (IGrayscaleFilter.h) and sends the
// picture on as RGB565 of the same size and orientation, for the preview.
//
// Set-up calls come from the user-interface thread before the filter is
// connected; frames are made on the streaming thread; GetFrame copies under
// the filter's own frame lock, from any thread.

#include "platform/dshow/GrayscaleImage.h"
#include "platform/dshow/IGrayscaleFilter.h"
#include "platform/dshow/TransformFilter.h"

#include <mutex>
#include <vector>

class CGrayscaleFilter : public CTransformFilter, public IGrayscaleFilter {
public:
    explicit CGrayscaleFilter(IUnknown* pOuter);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetFrameWidth(LONG* pnWidth) override;
    HRESULT GetFrameHeight(LONG* pnHeight) override;
    HRESULT GetFrame(BYTE* pBuffer) override;
    HRESULT GetSrcPrerotateFlag(DWORD* pbFlag) override;
    HRESULT UseHacks(DWORD* pdwHacks) override;
    HRESULT SetMaxFrameDim(LONG* pnWidth, LONG* pnHeight) override;
    HRESULT SetOrientation(BYTE* pnFlags) override;

    HRESULT CheckInputType(const CMediaType* pmt) override;
    HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
    HRESULT GetOutputType(int iPosition, const CMediaType& mtIn, CMediaType* pmtOut) override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    void OnConnected(PIN_DIRECTION dir, const CMediaType& mt) override;

private:
    // The geometry for an input type; false for a type the filter refuses.
    bool PlanFor(const CMediaType& mtIn, CGrayGeometry* pGeometry, DWORD* pdwCompression);
    CMediaType PreviewType(const CGrayGeometry& geometry);

    LONG m_nMaxWidth = 0;  // 0: no limit set
    LONG m_nMaxHeight = 0;
    BYTE m_nFlags = 0;
    DWORD m_dwHacks = 0;

    // Of the connected input; m_bPlanned once it is known.
    CGrayGeometry m_geometry;
    bool m_bPlanned = false;
    bool m_bPrerotated = false;

    std::vector<std::uint32_t> m_vWork;  // the streaming thread's
    std::vector<std::uint8_t> m_vMaking;
    std::mutex m_csFrame;  // guards m_vFrame and m_bHaveFrame
    std::vector<std::uint8_t> m_vFrame;
    bool m_bHaveFrame = false;
};
