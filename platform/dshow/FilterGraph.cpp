/*
 * Keeps an ordered list of named filters, connects and disconnects their pins, and moves them
 * together between stopped, paused and running. m_csGraph guards the list and the state; methods
 * holding it call others that take it again, so it has to be recursive. Connect and Render are
 * built from AddFilter, FreePin and ConnectDirect, and remove the filter they added when a later
 * step fails. Run gives the streaming thread its own references on the sources, so its loop needs
 * neither the list nor m_csGraph; the two threads share only m_bStopStreaming, under m_csStream.
 */
#include "platform/dshow/FilterGraphImpl.h"

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/Enumerators.h"

namespace {

// The pin's filter, with a reference the caller releases.
IBaseFilter* FilterOfPin(IPin* pPin) {
    PIN_INFO info{};
    if (FAILED(pPin->QueryPinInfo(&info))) return nullptr;
    return info.pFilter;
}

// The first pin of the filter with the direction that is not connected.
IPin* FreePin(IBaseFilter* pFilter, PIN_DIRECTION dir) {
    // The pin returned carries the reference that Next gave; each pin passed over is released on
    // the way. Null means that no pin matched or that the pins could not be enumerated.
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) return nullptr;
    IPin* pFound = nullptr;
    IPin* pPin = nullptr;
    while (pFound == nullptr && pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION pinDir;
        IPin* pPeer = nullptr;
        // A failing ConnectedTo is what marks a pin as free. On success it yields a referenced
        // peer, which is not needed here and is released at once.
        bool bFree = FAILED(pPin->ConnectedTo(&pPeer));
        if (pPeer != nullptr) pPeer->Release();
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir && bFree) {
            pFound = pPin;
        } else {
            pPin->Release();
        }
    }
    pEnum->Release();
    return pFound;
}

}  // namespace

CFilterGraph::CFilterGraph(IUnknown* pOuter) : CUnknown("filter graph", pOuter) {}

CFilterGraph::~CFilterGraph() {
    // The streaming thread must be joined before members are destroyed, since destroying a
    // joinable std::thread terminates the process. It also ends delivery before the connections
    // below are broken.
    Stop();
    // Connections first, so no filter is released while a peer points at it.
    for (CEntry& entry : m_vFilters) DisconnectAll(entry.m_pFilter);
    for (CEntry& entry : m_vFilters) {
        // Someone else may still hold a reference on the filter, so it is told to forget the graph
        // before the graph's own reference goes.
        entry.m_pFilter->JoinFilterGraph(nullptr, nullptr);
        entry.m_pFilter->Release();
    }
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // IGraphBuilder derives from IFilterGraph, so these first two share one base subobject, while
    // the media control and video window interfaces have their own. The casts pick the right one
    // for each.
    if (riid == IID_IGraphBuilder) return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
    if (riid == IID_IFilterGraph) return GetInterface(static_cast<IFilterGraph*>(this), ppv);
    if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CFilterGraph::Contains(IBaseFilter* pFilter) {
    for (const CEntry& entry : m_vFilters)
        if (entry.m_pFilter == pFilter) return true;
    return false;
}

// Compares IBaseFilter pointers, so a pin has to report its filter through the same pointer that
// was given to AddFilter. A pin that reports no filter counts as not owned. pPin must not be null.
bool CFilterGraph::OwnsPin(IPin* pPin) {
    IBaseFilter* pFilter = FilterOfPin(pPin);
    if (pFilter == nullptr) return false;
    bool bOwns = Contains(pFilter);
    pFilter->Release();
    return bOwns;
}

void CFilterGraph::DisconnectAll(IBaseFilter* pFilter) {
    IEnumPins* pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) return;
    IPin* pPin = nullptr;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        IPin* pPeer = nullptr;
        // Each pin breaks only its own side, so both ends are told. The peer goes first because it
        // can be looked up only while this pin is still connected.
        if (SUCCEEDED(pPin->ConnectedTo(&pPeer))) {
            pPeer->Disconnect();
            pPeer->Release();
        }
        pPin->Disconnect();
        pPin->Release();
    }
    pEnum->Release();
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) {
    if (pFilter == nullptr) return E_POINTER;
    std::lock_guard lock(m_csGraph);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    if (Contains(pFilter)) return VFW_E_WRONG_STATE;
    std::u16string strName = pszName != nullptr ? pszName : u"Filter";
    // Names are unique within a graph: a taken one gets a number.
    std::u16string strUnique = strName;
    IBaseFilter* pSame = nullptr;
    // Tries numbers from 2 until a name is free: with "Filter" and "Filter 2" taken, a third one
    // becomes "Filter 3". Each hit returns a referenced filter, which is released before the next
    // try.
    for (int n = 2; SUCCEEDED(FindFilterByName(strUnique.c_str(), &pSame)); ++n) {
        pSame->Release();
        std::string strNumber = std::to_string(n);
        strUnique = strName + u" " + std::u16string(strNumber.begin(), strNumber.end());
    }
    // The filter learns its final name here, and may still refuse. The reference and the list
    // entry come only after it has accepted, so a refusal leaves nothing to undo.
    HRESULT hr = pFilter->JoinFilterGraph(this, strUnique.c_str());
    if (FAILED(hr)) return hr;
    pFilter->AddRef();
    m_vFilters.push_back({pFilter, strUnique});
    // S_FALSE is still a success: the filter was added, but under a numbered name.
    return strUnique == strName ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
    std::lock_guard lock(m_csGraph);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    for (auto it = m_vFilters.begin(); it != m_vFilters.end(); ++it) {
        if (it->m_pFilter != pFilter) continue;
        // Pins are disconnected while the filter is still in the graph, and the graph's reference
        // is dropped last, since that may destroy the filter. The erase invalidates the iterator,
        // so the loop has to end here.
        DisconnectAll(pFilter);
        pFilter->JoinFilterGraph(nullptr, nullptr);
        m_vFilters.erase(it);
        pFilter->Release();
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
    std::lock_guard lock(m_csGraph);
    std::vector<IBaseFilter*> vFilters;
    // The bare pointers are good enough for this local list because the lock is held until the
    // enumerator has taken its own references.
    for (const CEntry& entry : m_vFilters) vFilters.push_back(entry.m_pFilter);
    return CreateFilterEnum(vFilters, ppEnum);
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter) {
    if (ppFilter == nullptr || pszName == nullptr) return E_POINTER;
    *ppFilter = nullptr;
    std::lock_guard lock(m_csGraph);
    for (const CEntry& entry : m_vFilters)
        if (entry.m_strName == pszName) {
            *ppFilter = entry.m_pFilter;
            entry.m_pFilter->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) {
    if (pOut == nullptr || pIn == nullptr) return E_POINTER;
    std::lock_guard lock(m_csGraph);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    // Both ends must belong to this graph, or DisconnectAll could not be relied on to reach them
    // when their filters leave.
    if (!OwnsPin(pOut) || !OwnsPin(pIn)) return VFW_E_NOT_IN_GRAPH;
    return pOut->Connect(pIn, pmt);
}

HRESULT CFilterGraph::Disconnect(IPin* pPin) {
    if (pPin == nullptr) return E_POINTER;
    std::lock_guard lock(m_csGraph);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    return pPin->Disconnect();
}

HRESULT CFilterGraph::Connect(IPin* pOut, IPin* pIn) {
    HRESULT hr = ConnectDirect(pOut, pIn, nullptr);
    // A converter can help only when the pins failed to agree. These other failures would recur
    // with one in between, so they go back to the caller unchanged.
    if (SUCCEEDED(hr) || hr == VFW_E_NOT_STOPPED || hr == VFW_E_NOT_IN_GRAPH || hr == VFW_E_ALREADY_CONNECTED) return hr;
    // The two pins share no type: try the graph's converter between them.
    IBaseFilter* pConverter = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Rgb565Converter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&pConverter))))
        return VFW_E_CANNOT_CONNECT;
    // The name may come back numbered as S_FALSE when the graph already has a converter, which
    // SUCCEEDED accepts.
    hr = AddFilter(pConverter, u"RGB565 Converter");
    IPin* pConvIn = SUCCEEDED(hr) ? FreePin(pConverter, PINDIR_INPUT) : nullptr;
    IPin* pConvOut = SUCCEEDED(hr) ? FreePin(pConverter, PINDIR_OUTPUT) : nullptr;
    // The short-circuit order matters: the upstream half is connected first, and the downstream
    // half is tried only if that worked.
    bool bConnected = pConvIn != nullptr && pConvOut != nullptr && SUCCEEDED(ConnectDirect(pOut, pConvIn, nullptr)) &&
                      SUCCEEDED(ConnectDirect(pConvOut, pIn, nullptr));
    if (pConvIn != nullptr) pConvIn->Release();
    if (pConvOut != nullptr) pConvOut->Release();
    // Removing the converter also breaks a half-made connection, so pOut is free again after a
    // failure.
    if (!bConnected && SUCCEEDED(hr)) RemoveFilter(pConverter);
    // Drops the reference from CoCreateInstance. After success the graph's own reference keeps the
    // converter alive.
    pConverter->Release();
    return bConnected ? S_OK : VFW_E_CANNOT_CONNECT;
}

HRESULT CFilterGraph::Render(IPin* pOut) {
    if (pOut == nullptr) return E_POINTER;
    IBaseFilter* pRenderer = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(&pRenderer));
    if (FAILED(hr)) return hr;
    hr = AddFilter(pRenderer, u"Video Renderer");
    if (SUCCEEDED(hr)) {
        IPin* pIn = FreePin(pRenderer, PINDIR_INPUT);
        // Goes through Connect rather than ConnectDirect, so a converter may end up between pOut
        // and the renderer.
        hr = pIn != nullptr ? Connect(pOut, pIn) : VFW_E_CANNOT_CONNECT;
        if (pIn != nullptr) pIn->Release();
        // Undoes the AddFilter above, so a failed Render leaves no unconnected renderer in the
        // graph.
        if (FAILED(hr)) RemoveFilter(pRenderer);
    }
    pRenderer->Release();
    return hr;
}

HRESULT CFilterGraph::SetFilterStates(FILTER_STATE state) {
    // Downstream filters first, so nothing is delivered to a filter that is not ready.
    HRESULT hr = S_OK;
    // The list knows nothing of connections: this is the reverse order of addition, which matches
    // downstream first when filters were added from source to sink.
    for (auto it = m_vFilters.rbegin(); it != m_vFilters.rend(); ++it) {
        IBaseFilter* pFilter = it->m_pFilter;
        HRESULT hrFilter = state == State_Running ? pFilter->Run(0) : state == State_Paused ? pFilter->Pause() : pFilter->Stop();
        // Keeps the first failure but still visits the remaining filters, so a stop reaches each
        // of them even if one fails.
        if (FAILED(hrFilter) && SUCCEEDED(hr)) hr = hrFilter;
    }
    return hr;
}

HRESULT CFilterGraph::Run() {
    std::lock_guard lock(m_csGraph);
    if (m_State == State_Running) return S_OK;
    HRESULT hr = SetFilterStates(State_Running);
    if (FAILED(hr)) {
        SetFilterStates(State_Stopped);
        return hr;
    }
    m_State = State_Running;
    // The thread starts last, when each filter has accepted Run, because it may deliver a sample
    // at once.
    StartStreaming();
    return S_OK;
}

HRESULT CFilterGraph::Pause() {
    std::lock_guard lock(m_csGraph);
    StopStreaming();
    HRESULT hr = SetFilterStates(State_Paused);
    m_State = SUCCEEDED(hr) ? State_Paused : m_State;
    return hr;
}

HRESULT CFilterGraph::Stop() {
    std::lock_guard lock(m_csGraph);
    // Joins the thread while holding m_csGraph. Code running on the streaming thread must
    // therefore not call graph methods that take this lock, or both threads would wait for each
    // other.
    StopStreaming();
    if (m_State == State_Stopped) return S_OK;
    SetFilterStates(State_Stopped);
    m_State = State_Stopped;
    return S_OK;
}

// The timeout is unused: state changes finish inside the call that makes them, under the lock
// taken here, so there is no pending change to wait for.
HRESULT CFilterGraph::GetState(LONG /*msTimeout*/, OAFilterState* pState) {
    if (pState == nullptr) return E_POINTER;
    std::lock_guard lock(m_csGraph);
    *pState = m_State;
    return S_OK;
}

// The previous thread must have been joined, because assigning to a joinable std::thread
// terminates the process. Pause and Stop see to that, and Run returns early when already running.
void CFilterGraph::StartStreaming() {
    std::vector<IStreamingSource*> vSources;
    for (const CEntry& entry : m_vFilters) {
        IStreamingSource* pSource = nullptr;
        if (SUCCEEDED(entry.m_pFilter->QueryInterface(IID_IStreamingSource, reinterpret_cast<void**>(&pSource))))
            vSources.push_back(pSource);
    }
    {
        std::lock_guard lock(m_csStream);
        // The flag is still true from the last stop and would end the new thread on its first
        // check, so it is cleared before the thread exists.
        m_bStopStreaming = false;
    }
    m_thread = std::thread(&CFilterGraph::Stream, this, std::move(vSources));
}

void CFilterGraph::StopStreaming() {
    // Makes repeated calls harmless: nothing is joinable before the first run or after an earlier
    // join.
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_csStream);
        m_bStopStreaming = true;
    }
    m_cvStream.notify_all();
    // The flag is read once per round over the sources, so the join can last as long as one
    // DeliverNext call for each live source.
    m_thread.join();
}

// Takes over the references in vSources and releases them on exit. Sources take turns on this one
// thread, so a source waiting for a frame holds up the others.
void CFilterGraph::Stream(std::vector<IStreamingSource*> vSources) {
    std::vector<bool> vEnded(vSources.size(), false);
    for (;;) {
        {
            std::lock_guard lock(m_csStream);
            if (m_bStopStreaming) break;
        }
        bool bAnyLive = false;
        for (std::size_t i = 0; i < vSources.size(); ++i) {
            if (vEnded[i]) continue;
            // Only a failure ends a source; S_FALSE, meaning no frame in time, keeps it live.
            // Ended sources are not called again in this run, and the next run starts with a fresh
            // list.
            if (FAILED(vSources[i]->DeliverNext(kDeliverWaitMs))) vEnded[i] = true;
            else bAnyLive = true;
        }
        if (!bAnyLive) {
            // Every source has ended: nothing to do until the graph stops.
            std::unique_lock lock(m_csStream);
            // The predicate is checked under the mutex that guards the flag, so a stop signalled
            // just before the wait is not missed. A graph with no sources comes here in its first
            // round.
            m_cvStream.wait(lock, [this] { return m_bStopStreaming; });
            break;
        }
    }
    for (IStreamingSource* pSource : vSources) pSource->Release();
}

// Gives the first filter, in order of addition, that offers a video window, with a reference the
// caller releases.
IVideoWindow* CFilterGraph::FindVideoWindow() {
    std::lock_guard lock(m_csGraph);
    for (const CEntry& entry : m_vFilters) {
        IVideoWindow* pWindow = nullptr;
        if (SUCCEEDED(entry.m_pFilter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pWindow)))) return pWindow;
    }
    return nullptr;
}

// Each video-window call goes to the renderer; without one there is no window.
#define FORWARD_TO_WINDOW(call)                     \
    IVideoWindow* pWindow = FindVideoWindow();      \
    if (pWindow == nullptr) return E_NOINTERFACE;   \
    HRESULT hr = pWindow->call;                     \
    pWindow->Release();                             \
    return hr;

// The graph lock is already released when the forwarded call runs; the reference from
// FindVideoWindow keeps the renderer alive until it returns.
HRESULT CFilterGraph::put_WindowStyle(LONG nStyle) { FORWARD_TO_WINDOW(put_WindowStyle(nStyle)) }
HRESULT CFilterGraph::get_WindowStyle(LONG* pnStyle) { FORWARD_TO_WINDOW(get_WindowStyle(pnStyle)) }
HRESULT CFilterGraph::put_Visible(LONG bVisible) { FORWARD_TO_WINDOW(put_Visible(bVisible)) }
HRESULT CFilterGraph::get_Visible(LONG* pbVisible) { FORWARD_TO_WINDOW(get_Visible(pbVisible)) }
HRESULT CFilterGraph::put_Owner(OAHWND hOwner) { FORWARD_TO_WINDOW(put_Owner(hOwner)) }
HRESULT CFilterGraph::get_Owner(OAHWND* phOwner) { FORWARD_TO_WINDOW(get_Owner(phOwner)) }
HRESULT CFilterGraph::put_MessageDrain(OAHWND hDrain) { FORWARD_TO_WINDOW(put_MessageDrain(hDrain)) }
HRESULT CFilterGraph::get_MessageDrain(OAHWND* phDrain) { FORWARD_TO_WINDOW(get_MessageDrain(phDrain)) }
HRESULT CFilterGraph::SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) {
    FORWARD_TO_WINDOW(SetWindowPosition(nLeft, nTop, nWidth, nHeight))
}
HRESULT CFilterGraph::GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) {
    FORWARD_TO_WINDOW(GetWindowPosition(pnLeft, pnTop, pnWidth, pnHeight))
}

#undef FORWARD_TO_WINDOW
