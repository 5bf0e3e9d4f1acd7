/*
 * Makes a separate output sample for each input sample while the output is connected, so the two
 * sides can carry different types. During connection the pins put their type questions to the
 * derived filter, and the output pin answers from the input's current type, so the input must be
 * connected first. While streaming, the input pin hands each sample to the filter's Receive, which
 * takes a buffer from the pool, lets Transform fill it and has the output pin deliver it.
 */
#include "platform/dshow/TransformFilter.h"

class CTransformFilter::CInputPin : public CBaseInputPin {
public:
    explicit CInputPin(CTransformFilter* pFilter)
        : CBaseInputPin("transform input", pFilter, u"Input", u"In"), m_pOwner(pFilter) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* /*pPeer*/) override {
        m_pOwner->OnConnected(PINDIR_INPUT, m_mt);
        return S_OK;
    }
    HRESULT Receive(IMediaSample* pSample) override {
        HRESULT hr = CBaseInputPin::Receive(pSample);
        if (FAILED(hr)) return hr;
        return m_pOwner->Receive(pSample);
    }
    HRESULT EndOfStream() override { return m_pOwner->EndOfStream(); }

private:
    CTransformFilter* m_pOwner;
};

class CTransformFilter::COutputPin : public CBaseOutputPin {
public:
    explicit COutputPin(CTransformFilter* pFilter)
        : CBaseOutputPin("transform output", pFilter, u"Output", u"Out"), m_pOwner(pFilter) {}

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        const CBasePin& input = *m_pOwner->m_pInput;
        if (!input.IsConnected()) return VFW_E_NOT_CONNECTED;
        return m_pOwner->CheckTransform(&input.CurrentMediaType(), pmt);
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        const CBasePin& input = *m_pOwner->m_pInput;
        if (!input.IsConnected()) return VFW_S_NO_MORE_ITEMS;
        return m_pOwner->GetOutputType(iPosition, input.CurrentMediaType(), pmt);
    }
    HRESULT CompleteConnect(IPin* pPeer) override {
        HRESULT hr = CBaseOutputPin::CompleteConnect(pPeer);
        // A derived filter hears only of output connections that the base class has completed.
        if (SUCCEEDED(hr)) m_pOwner->OnConnected(PINDIR_OUTPUT, m_mt);
        return hr;
    }

private:
    CTransformFilter* m_pOwner;
};

HRESULT CTransformFilter::CInputPin::CheckMediaType(const CMediaType* pmt) {
    HRESULT hr = m_pOwner->CheckInputType(pmt);
    if (FAILED(hr)) return hr;
    // A new input must still turn into what the output already carries.
    const CBasePin& output = *m_pOwner->m_pOutput;
    // Matters when the input type changes while the output stays connected. With CRgb565Converter
    // and a 640x480 output, a new 640x480 input fits and a 320x240 one is refused.
    if (output.IsConnected() && FAILED(m_pOwner->CheckTransform(pmt, &output.CurrentMediaType())))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

CTransformFilter::CTransformFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid)
    : CBaseFilter(pszObjectName, pOuter, rclsid),
      m_pInput(std::make_unique<CInputPin>(this)),
      m_pOutput(std::make_unique<COutputPin>(this)) {}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int n) {
    if (n == 0) return m_pInput.get();
    if (n == 1) return m_pOutput.get();
    return nullptr;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
    if (!m_pOutput->IsConnected()) {
        // Nobody downstream: the work is still done for the filter's own use.
        return Transform(pSample, nullptr);
    }
    // The agreed output type sets the buffer size, for example 614400 bytes for RGB565 at 640x480.
    LONG cbOut = static_cast<LONG>(m_pOutput->CurrentMediaType().lSampleSize);
    IMediaSample* pOut = m_OutputPool.GetSample(cbOut);
    // Also the result when receivers still hold all kMaxSamples samples; nothing waits for one to
    // come back.
    if (pOut == nullptr) return E_OUTOFMEMORY;
    HRESULT hr = Transform(pSample, pOut);
    // S_FALSE from Transform drops the sample: it is not delivered, and the caller gets S_FALSE.
    if (hr == S_OK) hr = m_pOutput->Deliver(pOut);
    // Gives back the reference from GetSample on every outcome; otherwise the sample would count
    // as shared for good and the pool would run dry.
    pOut->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    if (!m_pOutput->IsConnected()) return S_OK;
    return m_pOutput->DeliverEndOfStream();
}

bool CTransformFilter::IsInputConnected() const { return m_pInput->IsConnected(); }

const CMediaType& CTransformFilter::InputType() const { return m_pInput->CurrentMediaType(); }
