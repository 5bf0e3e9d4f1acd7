/*
 * Supplies the behaviour shared by filters: state, name, graph pointer, pin lookup and setup
 * registration. Stop, Pause and Run only record the new state under m_csFilter, and pins read it
 * through IsStopped to decide whether they may connect or take samples. Pin lookup goes through
 * the derived filter's GetPinCount and GetPin, so nothing about pins is stored here.
 */
#include "platform/dshow/BaseFilter.h"

#include "platform/dshow/Enumerators.h"

#include <algorithm>
#include <cstring>

void CopyName(const std::u16string& strName, WCHAR* pField, int cchField) {
    // One place is kept for the terminator: a field of 8 takes at most 7 characters, so a
    // 10-character name loses its last 3. cchField must be at least 1.
    std::size_t cch = std::min<std::size_t>(strName.size(), static_cast<std::size_t>(cchField - 1));
    std::memcpy(pField, strName.data(), cch * sizeof(WCHAR));
    pField[cch] = 0;
}

CBaseFilter::CBaseFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid)
    : CUnknown(pszObjectName, pOuter), m_clsid(rclsid) {}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClassID) {
    if (pClassID == nullptr) return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    std::lock_guard lock(m_csFilter);
    m_State = State_Stopped;
    return S_OK;
}

HRESULT CBaseFilter::Pause() {
    std::lock_guard lock(m_csFilter);
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME /*tStart*/) {
    std::lock_guard lock(m_csFilter);
    m_State = State_Running;
    return S_OK;
}

// The timeout is ignored because a state change is complete when Stop, Pause or Run returns, so
// there is nothing to wait for.
HRESULT CBaseFilter::GetState(DWORD /*dwMilliSecsTimeout*/, FILTER_STATE* pState) {
    if (pState == nullptr) return E_POINTER;
    std::lock_guard lock(m_csFilter);
    *pState = m_State;
    return S_OK;
}

// Pins call this while already holding the same lock in Connect or Disconnect, which works only
// because the mutex is recursive.
bool CBaseFilter::IsStopped() {
    std::lock_guard lock(m_csFilter);
    return m_State == State_Stopped;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    std::vector<IPin*> vPins;
    for (int i = 0; i < GetPinCount(); ++i)
        if (CBasePin* pPin = GetPin(i)) vPins.push_back(pPin);
    return CreatePinEnum(vPins, ppEnum);
}

HRESULT CBaseFilter::FindPin(LPCWSTR pszId, IPin** ppPin) {
    if (ppPin == nullptr) return E_POINTER;
    *ppPin = nullptr;
    if (pszId == nullptr) return E_POINTER;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pPin = GetPin(i);
        if (pPin != nullptr && pPin->Id() == pszId) return GetInterface(static_cast<IPin*>(pPin), reinterpret_cast<void**>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    std::lock_guard lock(m_csFilter);
    CopyName(m_strName, pInfo->achName, MAX_FILTER_NAME);
    pInfo->pGraph = m_pGraph;
    // The caller receives a counted graph pointer and must release it; outside a graph it gets
    // null, still with S_OK.
    if (m_pGraph != nullptr) m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) {
    std::lock_guard lock(m_csFilter);
    // No reference is taken, since one back to the owning graph would form a cycle that keeps both
    // alive.
    m_pGraph = pGraph;
    m_strName = pszName != nullptr ? pszName : u"";
    return S_OK;
}

HRESULT CBaseFilter::Register() {
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    // S_FALSE is a success code, so a filter without setup data does not stop a caller that tests
    // with FAILED.
    if (pSetup == nullptr) return S_FALSE;
    return RegisterFilterSetup(*pSetup, true);
}

HRESULT CBaseFilter::Unregister() {
    const AMOVIESETUP_FILTER* pSetup = GetSetupData();
    if (pSetup == nullptr) return S_FALSE;
    return RegisterFilterSetup(*pSetup, false);
}
