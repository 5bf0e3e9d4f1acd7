#pragma once
// CTransInPlaceFilter: a filter of the kit with one input pin ("Input", found
// as "In") and one output pin ("Output", found as "Out") that looks at or
// changes each sample in its own buffer and passes the same sample on.
//
// The output offers the input's type, so both sides of the filter carry one
// type. A derived filter decides which input types it takes (CheckInputType)
// and does its work in Transform, on the streaming thread; EndOfStream is
// passed on downstream.

#include "platform/dshow/BaseFilter.h"

#include <memory>

class CTransInPlaceFilter : public CBaseFilter {
public:
    CTransInPlaceFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid);
    ~CTransInPlaceFilter() override;

    virtual HRESULT CheckInputType(const CMediaType* pmt) = 0;
    virtual HRESULT Transform(IMediaSample* pSample) = 0;
    // The input reached the end of its stream; passes it on.
    virtual HRESULT EndOfStream();

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    // The path of one sample: Transform, then on to the output's peer.
    HRESULT Receive(IMediaSample* pSample);

protected:
    bool IsInputConnected() const;
    // The connected input's type (empty when not connected).
    const CMediaType& InputType() const;

    class CInputPin;
    class COutputPin;
    std::unique_ptr<CInputPin> m_pInput;
    std::unique_ptr<COutputPin> m_pOutput;
};
