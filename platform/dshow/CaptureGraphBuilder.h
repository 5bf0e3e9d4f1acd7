#pragma once
// The built-in capture graph builder (CLSID_CaptureGraphBuilder): finds pins
// and interfaces of capture filters and connects their streams through the
// graph it is given (FilterGraph.h).

#include "platform/com/Unknown.h"
#include "platform/dshow/FilterGraph.h"

class CCaptureGraphBuilder : public CUnknown, public ICaptureGraphBuilder2 {
public:
    explicit CCaptureGraphBuilder(IUnknown* pOuter);
    ~CCaptureGraphBuilder() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT SetFiltergraph(IGraphBuilder* pGraph) override;
    HRESULT GetFiltergraph(IGraphBuilder** ppGraph) override;
    HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                          void** ppv) override;
    HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource, IBaseFilter* pIntermediate,
                         IBaseFilter* pSink) override;
    HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION direction, const GUID* pCategory, const GUID* pType,
                    BOOL bUnconnected, int nIndex, IPin** ppPin) override;

private:
    IGraphBuilder* m_pGraph = nullptr;  // with a reference
};
