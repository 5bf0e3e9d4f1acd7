#pragma once
// The filter model: filters with pins, connected output to input, through
// which media samples travel downstream.
//
// A filter owns its pins; a pin points to its filter and to its connected peer
// without owning either. The filter graph (FilterGraph.h) owns the filters and
// breaks every connection before it releases anything. Samples are pushed: an
// output pin hands each sample to its peer's IMemInputPin::Receive on the
// graph's streaming thread, and a filter that passes data on does so inside
// that call. Allocators are not negotiated: the pin that fills a sample owns
// the buffers (see MediaSample.h), and an in-place filter passes the same
// sample on.

#include "platform/com/Com.h"
#include "platform/dshow/MediaType.h"

struct IBaseFilter;
struct IFilterGraph;
struct IPin;

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_NEED_OWNER = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_RUNTIME_ERROR = static_cast<HRESULT>(0x8004020Bu);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);

constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct PIN_INFO {
    IBaseFilter* pFilter;  // with a reference the caller releases
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // with a reference the caller releases; null outside a graph
};

// Enumerators hand out referenced interfaces; Next gives S_FALSE when it
// gave fewer than asked for.
struct IEnumPins : public IUnknown {
    virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cPins) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumMediaTypes : public IUnknown {
    // Each type is task-allocated: free it with DeleteMediaType.
    virtual HRESULT Next(ULONG cTypes, AM_MEDIA_TYPE** ppTypes, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cTypes) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumFilters : public IUnknown {
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilters, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
};

struct IMediaSample : public IUnknown {
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG nLength) = 0;
};

struct IMemInputPin : public IUnknown {
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
};

struct IPin : public IUnknown {
    // Output pins: connect to pReceivePin, with that type (if given and
    // complete) or one of the two pins' preferred types.
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    // Input pins: accept a connection from pConnector with that type.
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    // Breaks this pin's side of its connection (S_FALSE when it had none).
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** ppPin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pDirection) = 0;
    // The pin's identifier (task-allocated; free it with CoTaskMemFree).
    virtual HRESULT QueryId(LPWSTR* ppszId) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    // Input pins: no more samples follow until the graph runs again.
    virtual HRESULT EndOfStream() = 0;
};

struct IPersist : public IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IMediaFilter : public IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) = 0;
};

struct IBaseFilter : public IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR pszId, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // Called by the graph when the filter is added (with its name) or removed
    // (null graph). The filter keeps no reference on its graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pszName) = 0;
};

struct IFilterGraph : public IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR pszName, IBaseFilter** ppFilter) = 0;
    // Connects the output pin to the input pin directly, with no filter between.
    virtual HRESULT ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Disconnect(IPin* pPin) = 0;
};

// A filter that produces samples of its own (a capture source). The graph's
// streaming thread calls it over and over while the graph runs.
struct IStreamingSource : public IUnknown {
    // Waits at most dwTimeoutMs for the next frame and delivers it downstream:
    // S_OK when a sample went out, S_FALSE when none came in time, a failure
    // once the source has ended (it then delivered end-of-stream downstream).
    virtual HRESULT DeliverNext(DWORD dwTimeoutMs) = 0;
};

inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPin{0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumPins{0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumFilters{0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBaseFilter{0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaFilter{0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSample{0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMemInputPin{0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterGraph{0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes{0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// Our own: the streaming source of a capture filter.
inline constexpr IID IID_IStreamingSource{0x3E0C6F2A, 0x61B4, 0x4D5E, {0x9B, 0x27, 0x4A, 0x8C, 0x11, 0xD0, 0x5E, 0x73}};
