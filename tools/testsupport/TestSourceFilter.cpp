/*
 * Feeds test frames into a downstream filter through a single output pin with a fixed media type.
 * ConnectAndRun has to succeed before Push, which copies each frame into a pooled sample and
 * delivers it on the caller's thread.
 */
#include "tools/testsupport/TestSourceFilter.h"

#include <algorithm>

CTestSourceFilter::CTestSourceFilter(const CMediaType& mt) : CBaseFilter("test source", nullptr, GUID_NULL), m_pin(this, mt) {}

CBasePin* CTestSourceFilter::GetPin(int n) { return n == 0 ? &m_pin : nullptr; }

HRESULT CTestSourceFilter::Push(const std::vector<std::uint8_t>& frame, LONG nLength) {
    IMediaSample* pSample = m_pool.GetSample(static_cast<LONG>(frame.size()));
    if (pSample == nullptr) return E_OUTOFMEMORY;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    std::copy(frame.begin(), frame.end(), p);
    // The whole frame is copied, but nLength sets what counts as data: 100 bytes with nLength 60
    // make a short sample.
    pSample->SetActualDataLength(nLength);
    HRESULT hr = m_pin.Deliver(pSample);
    // Push gives up its own reference whether or not delivery succeeded.
    pSample->Release();
    return hr;
}

HRESULT CTestSourceFilter::ConnectAndRun(IBaseFilter* pDownstream) {
    IPin* pIn = nullptr;
    HRESULT hr = pDownstream->FindPin(u"In", &pIn);
    if (FAILED(hr)) return hr;
    hr = m_pin.Connect(pIn, nullptr);
    pIn->Release();
    // Downstream runs first, so it is already running when the source starts.
    if (SUCCEEDED(hr)) hr = pDownstream->Run(0);
    if (SUCCEEDED(hr)) hr = Run(0);
    return hr;
}

CTestSourceFilter::CPin::CPin(CTestSourceFilter* pFilter, const CMediaType& mt)
    : CBaseOutputPin("test pin", pFilter, u"Out", u"Out"), m_type(mt) {}

HRESULT CTestSourceFilter::CPin::CheckMediaType(const CMediaType* pmt) {
    return IsEqualMediaType(m_type, *pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourceFilter::CPin::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition != 0) return VFW_S_NO_MORE_ITEMS;
    *pmt = m_type;
    return S_OK;
}
