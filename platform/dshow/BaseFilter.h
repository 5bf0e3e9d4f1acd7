#pragma once
// CBaseFilter: the filter base class of the filter kit. It holds the filter's
// state, its name and graph, answers the filter interfaces, finds pins by
// identifier, and registers the filter with the filter mapper from the setup
// data its class provides (IAMovieSetup).
//
// State changes come from the graph on the user-interface thread; samples
// flow on the graph's streaming thread. m_csFilter guards the state and the
// connections; it is never held while a sample is delivered.

#include "platform/com/Unknown.h"
#include "platform/dshow/BasePin.h"
#include "platform/dshow/FilterSetup.h"

#include <mutex>
#include <string>

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CBaseFilter(const char* pszObjectName, IUnknown* pOuter, REFCLSID rclsid);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The pins, owned by the derived filter.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    // Registration data, or null for a filter that is not registered.
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
    HRESULT EnumPins(IEnumPins** ppEnum) override;
    HRESULT FindPin(LPCWSTR pszId, IPin** ppPin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) override;

    HRESULT Register() override;
    HRESULT Unregister() override;

    bool IsStopped();
    std::recursive_mutex& Lock() { return m_csFilter; }

protected:
    std::recursive_mutex m_csFilter;
    FILTER_STATE m_State = State_Stopped;
    IFilterGraph* m_pGraph = nullptr;  // not owned: the graph owns the filter
    std::u16string m_strName;
    CLSID m_clsid;
};

// Copies a name into a fixed field of PIN_INFO or FILTER_INFO, cut to fit.
void CopyName(const std::u16string& strName, WCHAR* pField, int cchField);
