#pragma once
// The pin base classes of the filter kit that built-in filters and filter
// libraries are made of: CBasePin (connection and media-type negotiation),
// CBaseInputPin (receives samples) and CBaseOutputPin (delivers them).
//
// A pin is part of its filter: its references are the filter's, and it lives
// exactly as long as the filter. Connections are made and broken only while
// the filter is stopped, under the filter's lock. Samples arrive on the
// streaming thread.

#include "platform/com/Unknown.h"
#include "platform/dshow/Filter.h"

#include <string>

class CBaseFilter;

// Past the last preferred media type of a pin.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;

class CBasePin : public CUnknown, public IPin {
public:
    // pszName is the pin's name (QueryPinInfo), pszId its identifier (QueryId,
    // FindPin).
    CBasePin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId, PIN_DIRECTION dir);

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The filter's count.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** ppPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pDirection) override;
    HRESULT QueryId(LPWSTR* ppszId) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT EndOfStream() override { return S_OK; }

    // What derived pins decide.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // The pin's preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pmt);
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Called when the peer is known and the type set; a failure undoes the
    // connection.
    virtual HRESULT CompleteConnect(IPin* pPeer);
    virtual void BreakConnect() {}

    bool IsConnected() const { return m_pConnected != nullptr; }
    IPin* GetConnected() const { return m_pConnected; }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::u16string& Id() const { return m_strId; }

protected:
    CBaseFilter* m_pFilter;
    std::u16string m_strName;
    std::u16string m_strId;
    PIN_DIRECTION m_dir;
    IPin* m_pConnected = nullptr;  // the peer, not owned
    CMediaType m_mt;

private:
    HRESULT CheckPeer(IPin* pPeer);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType& mt);
    HRESULT TryOwnTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial);
    HRESULT TryPeerTypes(IPin* pReceivePin, const AM_MEDIA_TYPE* pPartial);
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId);

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Refuses samples while the filter is stopped; derived pins call this first.
    HRESULT Receive(IMediaSample* pSample) override;
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* pszObjectName, CBaseFilter* pFilter, LPCWSTR pszName, LPCWSTR pszId);

    HRESULT CompleteConnect(IPin* pPeer) override;
    void BreakConnect() override;

    // Hands the sample to the peer's input; VFW_E_NOT_CONNECTED without one.
    HRESULT Deliver(IMediaSample* pSample);
    HRESULT DeliverEndOfStream();

private:
    IMemInputPin* m_pInputPin = nullptr;  // the peer's, not owned
};
