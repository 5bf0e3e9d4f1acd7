/*
 * Negotiates connections between pins and passes samples across them. Connect runs on the output
 * pin: it settles a media type by trying candidates through AttemptConnection, which calls the
 * peer's ReceiveConnection and then CompleteConnect on its own side. Each side keeps its own peer
 * pointer and media type, changed under its filter's lock and only while that filter is stopped.
 * Once connected, an output pin hands samples straight to the peer's IMemInputPin.
 */
#include "platform/dshow/BasePin.h"

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/Enumerators.h"

#include <cstring>

namespace {

// A type with its major type, subtype and format type given fixes the connection.
bool IsComplete(const AM_MEDIA_TYPE& mt) {
    return mt.majortype != GUID_NULL && mt.subtype != GUID_NULL && mt.formattype != GUID_NULL;
}

// Whether mt fits the given parts of a partial type.
bool MatchesPartial(const AM_MEDIA_TYPE& mt, const AM_MEDIA_TYPE* pPartial) {
    // GUID_NULL in a partial type is a wildcard, and no partial type at all accepts every
    // candidate. With only the major type given, subtype and format type are left open.
    if (pPartial == nullptr) return true;
    if (pPartial->majortype != GUID_NULL && pPartial->majortype != mt.majortype) return false;
    if (pPartial->subtype != GUID_NULL && pPartial->subtype != mt.subtype) return false;
    return pPartial->formattype == GUID_NULL || pPartial->formattype == mt.formattype;
}

// More preferred types than any pin here offers, so that a broken GetMediaType
// cannot loop for ever.
constexpr int kMaxPreferredTypes = 64;

}  // namespace

CBasePin::CBasePin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId, PIN_DIRECTION dir)
    : CUnknown(pszObjectName, nullptr), m_pFilter(pFilter), m_strName(pszName), m_strId(pszId), m_dir(dir) {}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Counting on the filter means that a client holding just a pin keeps the whole filter alive, and
// that the last release of a pin can destroy the filter and the pin with it.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

// Offers no types by default, so TryOwnTypes finds nothing and the connection depends on the types
// the peer enumerates.
HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType* /*pmt*/) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    m_mt = *pmt;
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pPeer*/) { return S_OK; }

HRESULT CBasePin::CheckPeer(IPin* pPeer) {
    PIN_DIRECTION dir;
    if (FAILED(pPeer->QueryDirection(&dir))) return E_FAIL;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// Must be called on the output pin. A complete type gets a single attempt and its result is final;
// otherwise this pin's own types are tried first and then the peer's, both filtered by the partial
// type.
HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (pReceivePin == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->Lock());
    if (m_pConnected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
    if (m_dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    HRESULT hr = CheckPeer(pReceivePin);
    if (FAILED(hr)) return hr;
    if (pmt != nullptr && IsComplete(*pmt)) return AttemptConnection(pReceivePin, CMediaType(*pmt));
    hr = TryOwnTypes(pReceivePin, pmt);
    if (SUCCEEDED(hr)) return hr;
    return TryPeerTypes(pReceivePin, pmt);
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType& mt) {
    HRESULT hr = CheckMediaType(&mt);
    if (FAILED(hr)) return VFW_E_TYPE_NOT_ACCEPTED;
    // The peer and type are set before the peer is called, so that anything it asks this pin
    // during ReceiveConnection is answered with the proposed connection.
    m_pConnected = pReceivePin;
    SetMediaType(&mt);
    hr = pReceivePin->ReceiveConnection(this, &mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return S_OK;
        // The peer has already accepted by now. Without this call it would stay connected and
        // answer the next candidate type with VFW_E_ALREADY_CONNECTED.
        pReceivePin->Disconnect();
    }
    // BreakConnect runs before the fields are cleared, so an override can still see the peer and
    // the type. The reset leaves the pin ready for the next attempt.
    BreakConnect();
    m_pConnected = nullptr;
    m_mt = CMediaType();
    return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
}

HRESULT CBasePin::TryOwnTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial) {
    for (int i = 0; i < kMaxPreferredTypes; ++i) {
        CMediaType mt;
        // The end marker VFW_S_NO_MORE_ITEMS is a success code, so the test has to be against
        // S_OK; FAILED would not end the loop there.
        if (GetMediaType(i, &mt) != S_OK) break;
        if (MatchesPartial(mt, pPartial) && SUCCEEDED(AttemptConnection(pReceivePin, mt))) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryPeerTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial) {
    IEnumMediaTypes* pEnum = nullptr;
    if (FAILED(pReceivePin->EnumMediaTypes(&pEnum))) return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT hr = VFW_E_NO_ACCEPTABLE_TYPES;
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG nFetched = 0;
    while (pEnum->Next(1, &pmt, &nFetched) == S_OK && nFetched == 1) {
        CMediaType mt(*pmt);
        // The enumerator's type is freed as soon as mt is built from it, so neither a failed
        // attempt nor the break has anything left to free.
        DeleteMediaType(pmt);
        if (MatchesPartial(mt, pPartial) && SUCCEEDED(AttemptConnection(pReceivePin, mt))) {
            hr = S_OK;
            break;
        }
    }
    pEnum->Release();
    return hr;
}

// The receiving half of Connect, called by the output pin's AttemptConnection. It repeats the
// checks for its own filter, because the caller has tested only the other one. On failure it
// undoes just this side; the connecting pin resets itself.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->Lock());
    if (m_pConnected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
    if (m_dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    HRESULT hr = CheckPeer(pConnector);
    if (FAILED(hr)) return hr;
    CMediaType mt(*pmt);
    if (FAILED(CheckMediaType(&mt))) return VFW_E_TYPE_NOT_ACCEPTED;
    m_pConnected = pConnector;
    SetMediaType(&mt);
    hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        m_pConnected = nullptr;
        m_mt = CMediaType();
    }
    return hr;
}

// Clears this side only, so both pins need the call to end a connection. The state is tested
// first: a filter that is not stopped gives VFW_E_NOT_STOPPED even for a pin without a peer, while
// a stopped one gives S_FALSE.
HRESULT CBasePin::Disconnect() {
    std::lock_guard lock(m_pFilter->Lock());
    if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
    if (m_pConnected == nullptr) return S_FALSE;
    BreakConnect();
    m_pConnected = nullptr;
    m_mt = CMediaType();
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** ppPin) {
    if (ppPin == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->Lock());
    *ppPin = m_pConnected;
    if (m_pConnected == nullptr) return VFW_E_NOT_CONNECTED;
    // The pin itself holds no reference to its peer; this one belongs to the caller, who must
    // release it.
    m_pConnected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    std::lock_guard lock(m_pFilter->Lock());
    if (m_pConnected == nullptr) {
        // Zeroing gives the caller GUID_NULL and null pointers instead of whatever its structure
        // held before.
        std::memset(pmt, 0, sizeof *pmt);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // This reference is the caller's, to be released through pInfo->pFilter.
    m_pFilter->AddRef();
    pInfo->dir = m_dir;
    CopyName(m_strName, pInfo->achName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pDirection) {
    if (pDirection == nullptr) return E_POINTER;
    *pDirection = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* ppszId) {
    if (ppszId == nullptr) return E_POINTER;
    // The size counts the terminator, which c_str supplies: a two-character identifier needs (2 +
    // 1) * 2 = 6 bytes. The caller frees the block with CoTaskMemFree.
    std::size_t cb = (m_strId.size() + 1) * sizeof(WCHAR);
    *ppszId = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (*ppszId == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*ppszId, m_strId.c_str(), cb);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    CMediaType mt(*pmt);
    // A refusal is S_FALSE, itself a success code, so callers must compare the result with S_OK.
    return SUCCEEDED(CheckMediaType(&mt)) ? S_OK : S_FALSE;
}

// Collects the preferred types up front, so the enumerator works from a list taken now and does
// not call GetMediaType as it advances. A list of more than 64 types is cut there.
HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    std::vector<CMediaType> vTypes;
    for (int i = 0; i < kMaxPreferredTypes; ++i) {
        CMediaType mt;
        if (GetMediaType(i, &mt) != S_OK) break;
        vTypes.push_back(mt);
    }
    return CreateMediaTypeEnum(std::move(vTypes), ppEnum);
}

CBaseInputPin::CBaseInputPin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId)
    : CBasePin(pszObjectName, pFilter, pszName, pszId, PINDIR_INPUT) {}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
    if (pSample == nullptr) return E_POINTER;
    // Paused and running filters both accept samples. The filter's lock is held only inside
    // IsStopped, so a derived pin goes on to process the sample without it.
    if (m_pFilter->IsStopped()) return VFW_E_WRONG_STATE;
    return S_OK;
}

CBaseOutputPin::CBaseOutputPin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId)
    : CBasePin(pszObjectName, pFilter, pszName, pszId, PINDIR_OUTPUT) {}

// Requires the peer to offer IMemInputPin. If it does not, the failure makes AttemptConnection
// disconnect the peer and reset this pin.
HRESULT CBaseOutputPin::CompleteConnect(IPin* pPeer) {
    IMemInputPin* pInput = nullptr;
    HRESULT hr = pPeer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInput));
    if (FAILED(hr)) return hr;
    // The peer lives as long as the connection, which the graph breaks before
    // it releases either filter; no reference of our own is kept.
    m_pInputPin = pInput;
    pInput->Release();
    return S_OK;
}

void CBaseOutputPin::BreakConnect() { m_pInputPin = nullptr; }

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    // The pointer is read once, so the null test and the call use the same value. Receive runs on
    // the calling thread, and its result goes back to the sender.
    IMemInputPin* pInput = m_pInputPin;
    if (pInput == nullptr) return VFW_E_NOT_CONNECTED;
    return pInput->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* pPeer = m_pConnected;
    if (pPeer == nullptr) return VFW_E_NOT_CONNECTED;
    // End of stream travels through IPin, not through the IMemInputPin that carries samples, hence
    // the use of m_pConnected here.
    return pPeer->EndOfStream();
}
