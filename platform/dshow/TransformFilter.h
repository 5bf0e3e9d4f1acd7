#pragma once
// CTransformFilter: a filter of the kit with one input pin ("Input", "In")
// and one output pin ("Output", "Out") that makes a new sample for each one
// it receives: another format, another size, another orientation.
//
// The derived filter says which input types it takes, which output types it
// offers for the connected input (GetOutputType) and which pairs it can turn
// one into the other (CheckTransform), and fills each output sample in
// Transform on the streaming thread. Output samples come from a pool owned
// by the filter.

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/MediaSample.h"

#include <memory>

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid);
    ~CTransformFilter() override;

    virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
    virtual HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) = 0;
    // Output types in order of preference, given the connected input type.
    virtual HRESULT GetOutputType(int iPosition, const CMediaType& mtIn, CMediaType* pmtOut) = 0;
    // Fills pOut (null when the output is not connected) from pIn; S_OK sends
    // it on, S_FALSE drops this sample (a short or unusable input).
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) = 0;
    // A connection of that side has been made with the type.
    virtual void OnConnected(PIN_DIRECTION /*dir*/, const CMediaType& /*mt*/) {}
    virtual HRESULT EndOfStream();

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    HRESULT Receive(IMediaSample* pSample);

protected:
    bool IsInputConnected() const;
    // The connected input's type (empty when not connected).
    const CMediaType& InputType() const;

    class CInputPin;
    class COutputPin;
    std::unique_ptr<CInputPin> m_pInput;
    std::unique_ptr<COutputPin> m_pOutput;
    CSamplePool m_OutputPool;
};
