/*
 * Finds pins on capture filters by direction, category, major type and connection state, and uses
 * that search to fetch interfaces and to build streams. FindPin does the matching; FindInterface
 * queries the pin it returns, and RenderStream chains filters by asking it repeatedly for free
 * pins. The connecting itself is left to the graph, so SetFiltergraph must come before
 * RenderStream, while the two searches work without a graph.
 */
#include "platform/dshow/CaptureGraphBuilder.h"

#include "platform/dshow/CaptureControl.h"

namespace {

// A null category matches every pin. A pin that does not answer IPinCategory belongs to no
// category and fails any specific request.
bool PinHasCategory(IPin* pPin, const GUID* pCategory) {
    if (pCategory == nullptr) return true;
    IPinCategory* pPinCategory = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IPinCategory, reinterpret_cast<void**>(&pPinCategory)))) return false;
    GUID category = GUID_NULL;
    bool bMatch = SUCCEEDED(pPinCategory->GetCategory(&category)) && category == *pCategory;
    pPinCategory->Release();
    return bMatch;
}

// Whether the pin carries (or, unconnected, offers first) the major type.
bool PinHasType(IPin* pPin, const GUID* pType) {
    if (pType == nullptr) return true;
    AM_MEDIA_TYPE mt{};
    // A connected pin is judged by its actual connection type alone. The copy received here may
    // own a format block, hence FreeMediaType on the structure itself.
    if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
        bool bMatch = mt.majortype == *pType;
        FreeMediaType(mt);
        return bMatch;
    }
    IEnumMediaTypes* pEnum = nullptr;
    if (FAILED(pPin->EnumMediaTypes(&pEnum))) return false;
    AM_MEDIA_TYPE* pmt = nullptr;
    // Only the first offered type counts: a pin listing video first and audio second does not
    // match a request for audio.
    bool bMatch = pEnum->Next(1, &pmt, nullptr) == S_OK && pmt->majortype == *pType;
    if (pmt != nullptr) DeleteMediaType(pmt);
    pEnum->Release();
    return bMatch;
}

bool PinIsConnected(IPin* pPin) {
    IPin* pPeer = nullptr;
    if (FAILED(pPin->ConnectedTo(&pPeer))) return false;
    pPeer->Release();
    return true;
}

}  // namespace

CCaptureGraphBuilder::CCaptureGraphBuilder(IUnknown* pOuter) : CUnknown("capture graph builder", pOuter) {}

CCaptureGraphBuilder::~CCaptureGraphBuilder() {
    if (m_pGraph != nullptr) m_pGraph->Release();
}

HRESULT CCaptureGraphBuilder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_ICaptureGraphBuilder2) return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CCaptureGraphBuilder::SetFiltergraph(IGraphBuilder* pGraph) {
    if (pGraph == nullptr) return E_POINTER;
    // The graph can be set only once; even passing the same one again gives VFW_E_WRONG_STATE.
    if (m_pGraph != nullptr) return VFW_E_WRONG_STATE;
    m_pGraph = pGraph;
    m_pGraph->AddRef();
    return S_OK;
}

HRESULT CCaptureGraphBuilder::GetFiltergraph(IGraphBuilder** ppGraph) {
    if (ppGraph == nullptr) return E_POINTER;
    *ppGraph = m_pGraph;
    if (m_pGraph == nullptr) return E_UNEXPECTED;
    m_pGraph->AddRef();
    return S_OK;
}

HRESULT CCaptureGraphBuilder::FindPin(IUnknown* pSource, PIN_DIRECTION direction, const GUID* pCategory,
                                      const GUID* pType, BOOL bUnconnected, int nIndex, IPin** ppPin) {
    if (pSource == nullptr || ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    IBaseFilter* pFilter = nullptr;
    if (FAILED(pSource->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter)))) return E_NOINTERFACE;
    IEnumPins* pEnum = nullptr;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    // The caller's pSource keeps the filter alive for the rest of the search, so this extra
    // reference can go at once.
    pFilter->Release();
    if (FAILED(hr)) return hr;
    IPin* pPin = nullptr;
    hr = VFW_E_NOT_FOUND;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        bool bMatch = SUCCEEDED(pPin->QueryDirection(&dir)) && dir == direction && PinHasCategory(pPin, pCategory) &&
                      PinHasType(pPin, pType) && (!bUnconnected || !PinIsConnected(pPin));
        // The index counts matching pins only, since the decrement is skipped for the others. With
        // nIndex 1 and pins A, B, C of which A and C match, A lowers it to 0 and C is returned.
        if (bMatch && nIndex-- == 0) {
            *ppPin = pPin;
            hr = S_OK;
            // Leaving here skips the Release below, so the reference from Next passes to the
            // caller.
            break;
        }
        pPin->Release();
    }
    pEnum->Release();
    return hr;
}

HRESULT CCaptureGraphBuilder::FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                                            void** ppv) {
    if (pFilter == nullptr || ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Without a category the filter itself is asked and pType is ignored. Otherwise the first
    // matching output pin is asked, whether connected or not.
    if (pCategory == nullptr) return pFilter->QueryInterface(riid, ppv);
    IPin* pPin = nullptr;
    HRESULT hr = FindPin(pFilter, PINDIR_OUTPUT, pCategory, pType, FALSE, 0, &pPin);
    if (FAILED(hr)) return E_NOINTERFACE;
    hr = pPin->QueryInterface(riid, ppv);
    pPin->Release();
    return hr;
}

// Links source, optional intermediate and optional sink in that order. With an intermediate but no
// sink, the source is connected to the intermediate, whose free output then goes to Render. A
// failure at a later stage leaves earlier connections in place.
HRESULT CCaptureGraphBuilder::RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                           IBaseFilter* pIntermediate, IBaseFilter* pSink) {
    if (pSource == nullptr) return E_POINTER;
    if (m_pGraph == nullptr) return E_UNEXPECTED;
    IPin* pOut = nullptr;
    HRESULT hr = FindPin(pSource, PINDIR_OUTPUT, pCategory, pType, TRUE, 0, &pOut);
    if (FAILED(hr)) return hr;
    // Each stage: the free output so far into the next filter's free input.
    for (IBaseFilter* pNext : {pIntermediate, pSink}) {
        if (pNext == nullptr) continue;
        IPin* pIn = nullptr;
        hr = FindPin(pNext, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &pIn);
        if (SUCCEEDED(hr)) {
            hr = m_pGraph->Connect(pOut, pIn);
            pIn->Release();
        }
        // The output is released whether or not the connection succeeded; the next stage starts
        // from a free output of pNext.
        pOut->Release();
        pOut = nullptr;
        if (FAILED(hr)) return hr;
        if (pNext == pSink) return S_OK;
        hr = FindPin(pNext, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &pOut);
        if (FAILED(hr)) return hr;
    }
    // Reached only when no sink was given, so the graph is left to complete the stream from the
    // last free output.
    hr = m_pGraph->Render(pOut);
    pOut->Release();
    return hr;
}
