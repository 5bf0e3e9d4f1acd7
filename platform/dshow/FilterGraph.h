#pragma once
// The filter graph and what the application asks of it: building (the graph
// builder and the capture graph builder), running (media control) and the
// video window of its renderer.
//
// CFilterGraph (CLSID_FilterGraph) owns the filters added to it. Run starts
// one streaming thread per graph, which drives every streaming source
// (IStreamingSource) of the graph; Stop ends it and joins it before returning,
// so no sample is in flight once Stop has returned. Releasing the graph stops
// it, breaks every connection and then releases the filters.
//
// Building and media control run on the user-interface thread; the video
// window's calls too, since its window belongs to that thread.

#include "platform/dshow/Filter.h"

using OAHWND = LONG_PTR;
using OAFilterState = LONG;
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

struct IGraphBuilder : public IFilterGraph {
    // Connects the output pin to the input pin, directly or through a
    // converter filter that the graph adds ("RGB565 Converter").
    virtual HRESULT Connect(IPin* pOut, IPin* pIn) = 0;
    // Connects the output pin to a new default video renderer.
    virtual HRESULT Render(IPin* pOut) = 0;
};

struct ICaptureGraphBuilder2 : public IUnknown {
    virtual HRESULT SetFiltergraph(IGraphBuilder* pGraph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** ppGraph) = 0;
    // An interface on the filter's pin of the category and major type (or on
    // the filter itself when pCategory is null).
    virtual HRESULT FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter, REFIID riid,
                                  void** ppv) = 0;
    // Connects the source's unconnected output pin of the category through the
    // intermediate filter (if any) to the sink, or to a new default video
    // renderer when pSink is null.
    virtual HRESULT RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                 IBaseFilter* pIntermediate, IBaseFilter* pSink) = 0;
    // The nIndex-th pin of the filter with that direction and category.
    virtual HRESULT FindPin(IUnknown* pSource, PIN_DIRECTION direction, const GUID* pCategory, const GUID* pType,
                            BOOL bUnconnected, int nIndex, IPin** ppPin) = 0;
};

struct IMediaControl : public IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pState) = 0;
};

// The renderer's window: a child of the owner window, placed in the owner's
// client coordinates.
struct IVideoWindow : public IUnknown {
    virtual HRESULT put_WindowStyle(LONG nStyle) = 0;
    virtual HRESULT get_WindowStyle(LONG* pnStyle) = 0;
    virtual HRESULT put_Visible(LONG bVisible) = 0;
    virtual HRESULT get_Visible(LONG* pbVisible) = 0;
    // Makes the window a child of hOwner (creating it on the calling thread);
    // null destroys it.
    virtual HRESULT put_Owner(OAHWND hOwner) = 0;
    virtual HRESULT get_Owner(OAHWND* phOwner) = 0;
    // Keys and clicks on the video window go to this window.
    virtual HRESULT put_MessageDrain(OAHWND hDrain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* phDrain) = 0;
    virtual HRESULT SetWindowPosition(LONG nLeft, LONG nTop, LONG nWidth, LONG nHeight) = 0;
    virtual HRESULT GetWindowPosition(LONG* pnLeft, LONG* pnTop, LONG* pnWidth, LONG* pnHeight) = 0;
};

inline constexpr CLSID CLSID_FilterGraph{0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr CLSID CLSID_CaptureGraphBuilder{0xBF87B6E0, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
inline constexpr CLSID CLSID_VideoRenderer{0x70E102B0, 0x5556, 0x11CE, {0x97, 0xC0, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// Our own: the converter the graph inserts before filters that take RGB565 only.
inline constexpr CLSID CLSID_Rgb565Converter{0x7A41D0C2, 0x3F58, 0x4B9E, {0xA1, 0x6D, 0x52, 0x0E, 0x8B, 0x94, 0x27, 0xC3}};

inline constexpr IID IID_IGraphBuilder{0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_ICaptureGraphBuilder2{0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
inline constexpr IID IID_IMediaControl{0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IVideoWindow{0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
