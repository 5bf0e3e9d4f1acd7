#pragma once
// The built-in filter graph (CLSID_FilterGraph). See FilterGraph.h for what it
// promises; this is its inside.

#include "platform/com/Unknown.h"
#include "platform/dshow/FilterGraph.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CFilterGraph : public CUnknown, public IGraphBuilder, public IMediaControl, public IVideoWindow {
public:
    explicit CFilterGraph(IUnknown* pOuter);
    ~CFilterGraph() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) override;
    HRESULT RemoveFilter(IBaseFilter* pFilter) override;
    HRESULT EnumFilters(IEnumFilters** ppEnum) override;
    HRESULT FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter) override;
    HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect(IPin* pPin) override;
    HRESULT Connect(IPin* pOut, IPin* pIn) override;
    HRESULT Render(IPin* pOut) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* pState) override;

    HRESULT put_WindowStyle(LONG nStyle) override;
    HRESULT get_WindowStyle(LONG* pnStyle) override;
    HRESULT put_Visible(LONG bVisible) override;
    HRESULT get_Visible(LONG* pbVisible) override;
    HRESULT put_Owner(OAHWND hOwner) override;
    HRESULT get_Owner(OAHWND* phOwner) override;
    HRESULT put_MessageDrain(OAHWND hDrain) override;
    HRESULT get_MessageDrain(OAHWND* phDrain) override;
    HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) override;
    HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) override;

    // How long one call of a streaming source may wait for its frame, so that
    // Stop is answered within about that time.
    static constexpr DWORD kDeliverWaitMs = 50;

private:
    struct CEntry {
        IBaseFilter* m_pFilter;  // with the graph's reference
        std::u16string m_strName;
    };

    bool Contains(IBaseFilter* pFilter);
    bool OwnsPin(IPin* pPin);
    void DisconnectAll(IBaseFilter* pFilter);
    // The video window of the graph's renderer, with a reference; null without one.
    IVideoWindow* FindVideoWindow();
    HRESULT SetFilterStates(FILTER_STATE state);
    void StartStreaming();
    void StopStreaming();
    void Stream(std::vector<IStreamingSource*> vSources);

    std::recursive_mutex m_csGraph;  // the filter list and the state
    std::vector<CEntry> m_vFilters;
    FILTER_STATE m_State = State_Stopped;

    std::thread m_thread;
    std::mutex m_csStream;
    std::condition_variable m_cvStream;
    bool m_bStopStreaming = false;
};
