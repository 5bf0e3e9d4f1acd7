#pragma once
// Test-only: a filter of the filter kit with one output pin ("Out") of one
// media type that delivers the samples the test gives it, so that a filter
// under test can be fed exactly the frames the test makes. The test calls
// Push on its own thread, as a streaming thread would.

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/MediaSample.h"

#include <cstdint>
#include <vector>

class CTestSourceFilter : public CBaseFilter {
public:
    explicit CTestSourceFilter(const CMediaType& mt);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // One sample of the frame's bytes, nLength of them counted as data.
    HRESULT Push(const std::vector<std::uint8_t>& frame, LONG nLength);
    HRESULT Push(const std::vector<std::uint8_t>& frame) { return Push(frame, static_cast<LONG>(frame.size())); }

    // No more samples follow: end-of-stream downstream.
    HRESULT EndStream() { return m_pin.DeliverEndOfStream(); }

    // Connects the output to the filter's input pin "In" and runs both filters.
    HRESULT ConnectAndRun(IBaseFilter* pDownstream);

private:
    class CPin : public CBaseOutputPin {
    public:
        CPin(CTestSourceFilter* pFilter, const CMediaType& mt);
        HRESULT CheckMediaType(const CMediaType* pmt) override;
        HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;

    private:
        CMediaType m_type;
    };
    CPin m_pin;
    CSamplePool m_pool;
};
