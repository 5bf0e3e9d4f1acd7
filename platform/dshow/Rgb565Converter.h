#pragma once
// The converter the graph puts in front of a filter that takes RGB565 only
// (CLSID_Rgb565Converter, "RGB565 Converter"): 24-bit RGB and YUY2 video in,
// RGB565 with its colour masks out, same size, bottom row first.

#include "platform/dshow/TransformFilter.h"

class CRgb565Converter : public CTransformFilter {
public:
    explicit CRgb565Converter(IUnknown* pOuter);

    HRESULT CheckInputType(const CMediaType* pmt) override;
    HRESULT CheckTransform(const CMediaType* pmtIn, const CMediaType* pmtOut) override;
    HRESULT GetOutputType(int iPosition, const CMediaType& mtIn, CMediaType* pmtOut) override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
};
