#pragma once
// The picture work of the grayscale filter: from an RGB565 camera frame to a
// grey frame (and a preview of the same geometry) turned by the orientation
// flags and made smaller to fit the largest size wanted.
//
// The flags describe how the camera is mounted, relative to the frame's rows
// in memory (the motion filter and the calibration count in the same order):
// with no flag set, memory rows run from the bottom of the picture up, as a
// camera driver's RGB bitmaps do. Reverse x mirrors the columns, reverse y
// the rows; swap x and y exchanges them, after the reversals. The grey frame
// runs top row first.

#include <cstdint>
#include <vector>

struct CGrayGeometry {
    int m_nSrcWidth = 0;
    int m_nSrcHeight = 0;
    std::uint8_t m_nFlags = 0;
    int m_nOutWidth = 0;
    int m_nOutHeight = 0;
};

// Plans the frame: the turned size, reduced (keeping its proportions) to fit
// nMaxWidth x nMaxHeight. False for sizes below 1.
bool PlanGrayFrame(int nSrcWidth, int nSrcHeight, std::uint8_t nFlags, int nMaxWidth, int nMaxHeight,
                   CGrayGeometry* pGeometry);

// Makes the grey frame (m_nOutWidth x m_nOutHeight bytes) from the RGB565
// frame (m_nSrcWidth x m_nSrcHeight, rows of nSrcStride bytes), each grey
// pixel the mean luminance of the source pixels it covers; and, when
// pPreview is not null, the preview as RGB565 rows top first (each pixel the
// source pixel at the centre of what it covers). vWork is scratch space kept
// by the caller between frames.
void MakeGrayFrame(const CGrayGeometry& geometry, const std::uint8_t* pSrc, long nSrcStride,
                   std::vector<std::uint32_t>& vWork, std::uint8_t* pGray, std::uint8_t* pPreview, long nPreviewStride);
