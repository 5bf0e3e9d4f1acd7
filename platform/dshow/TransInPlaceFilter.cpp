/*
 * Passes a sample through the filter without copying it: the input pin hands it to the filter,
 * Transform works on its buffer and the output pin delivers the same sample. The output pin offers
 * and accepts only the type the input is connected with, so the input has to be connected first.
 * The end of the stream takes the same path from pin to filter to pin.
 */
#include "platform/dshow/TransInPlaceFilter.h"

class CTransInPlaceFilter::CInputPin : public CBaseInputPin {
public:
    explicit CInputPin(CTransInPlaceFilter* pFilter)
        : CBaseInputPin("in-place input", pFilter, u"Input", u"In"), m_pOwner(pFilter) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Receive(IMediaSample* pSample) override {
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (FAILED(hr)) return hr;
        return m_pOwner->Receive(pSample);
    }
    HRESULT EndOfStream() override { return m_pOwner->EndOfStream(); }

private:
    CTransInPlaceFilter* m_pOwner;
};

class CTransInPlaceFilter::COutputPin : public CBaseOutputPin {
public:
    explicit COutputPin(CTransInPlaceFilter* pFilter)
        : CBaseOutputPin("in-place output", pFilter, u"Output", u"Out"), m_pOwner(pFilter) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        const CBasePin& input = *m_pOwner->m_pInput;
        if (!input.IsConnected()) return VFW_E_NOT_CONNECTED;
        return IsEqualMediaType(input.CurrentMediaType(), *pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        const CBasePin& input = *m_pOwner->m_pInput;
        if (iPosition != 0 || !input.IsConnected()) return VFW_S_NO_MORE_ITEMS;
        *pmt = input.CurrentMediaType();
        return S_OK;
    }

private:
    CTransInPlaceFilter* m_pOwner;
};

// Defined down here because it uses m_pOutput, whose class is still incomplete inside CInputPin.
HRESULT CTransInPlaceFilter::CInputPin::CheckMediaType(const CMediaType* pmt) {
    HRESULT hr = m_pOwner->CheckInputType(pmt);
    if (FAILED(hr)) return hr;
    // The same type goes out: a connected output's peer must take it too.
    IPin* pDownstream = m_pOwner->m_pOutput->GetConnected();
    // QueryAccept refuses with S_FALSE, which is a success code, so only S_OK counts as a yes.
    if (pDownstream != nullptr && pDownstream->QueryAccept(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

CTransInPlaceFilter::CTransInPlaceFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid)
    : CBaseFilter(pszObjectName, pOuter, rclsid),
      m_pInput(std::make_unique<CInputPin>(this)),
      m_pOutput(std::make_unique<COutputPin>(this)) {}

// Has to stand where both pin classes are complete, since the unique_ptr members delete them.
CTransInPlaceFilter::~CTransInPlaceFilter() = default;

CBasePin* CTransInPlaceFilter::GetPin(int n) {
    if (n == 0) return m_pInput.get();
    if (n == 1) return m_pOutput.get();
    return nullptr;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
    HRESULT hr = Transform(pSample);
    // S_FALSE does not hold the sample back here; only a failure does.
    if (FAILED(hr)) return hr;
    // Without a peer the sample ends here, after Transform has seen it.
    if (!m_pOutput->IsConnected()) return S_OK;
    return m_pOutput->Deliver(pSample);
}

HRESULT CTransInPlaceFilter::EndOfStream() {
    if (!m_pOutput->IsConnected()) return S_OK;
    return m_pOutput->DeliverEndOfStream();
}

bool CTransInPlaceFilter::IsInputConnected() const { return m_pInput->IsConnected(); }

const CMediaType& CTransInPlaceFilter::InputType() const { return m_pInput->CurrentMediaType(); }
