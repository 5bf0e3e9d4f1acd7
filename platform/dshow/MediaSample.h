#pragma once
// Media samples and the small pool an output pin fills them from.
//
// A sample owns its buffer. The pin that fills samples keeps a few in a pool
// and takes one that nobody downstream still holds, so a running stream
// allocates only when the frame size grows or a receiver keeps samples.
// Samples travel on the streaming thread; the pool is used by that thread only.

#include "platform/dshow/Filter.h"

#include <atomic>
#include <vector>

class CMediaSample final : public IMediaSample {
public:
    explicit CMediaSample(LONG cbBuffer);
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) override;
    HRESULT SetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG nLength) override;

    // Whether anyone besides its pool holds the sample.
    bool IsShared() const { return m_nRef.load() > 1; }
    // Makes the buffer hold at least cb bytes; false when out of memory.
    bool Reserve(LONG cb);

private:
    ~CMediaSample() = default;

    std::atomic<ULONG> m_nRef{1};
    std::vector<BYTE> m_vBuffer;
    LONG m_nActual = 0;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tEnd = 0;
    bool m_bTimeSet = false;
};

class CSamplePool {
public:
    CSamplePool() = default;
    ~CSamplePool();
    CSamplePool(const CSamplePool&) = delete;
    CSamplePool& operator=(const CSamplePool&) = delete;

    // A sample of at least cb bytes with its data length set to cb, with a
    // reference for the caller; null when out of memory or when every sample
    // of the pool is still held downstream.
    IMediaSample* GetSample(LONG cb);

    // Samples in the pool at most: a receiver holding more than this many
    // stalls the stream instead of growing it.
    static constexpr std::size_t kMaxSamples = 4;

private:
    std::vector<CMediaSample*> m_vSamples;
};
