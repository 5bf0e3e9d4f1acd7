#pragma once
// Test-only: a short video file made with GStreamer's own JPEG encoder and AVI
// muxer from frames the test renders, so that the video-file camera can be
// tried without any file from outside.

#include <cstdint>
#include <string>
#include <vector>

// Writes the frames (each nWidth x nHeight RGB, top row first) as an MJPEG
// AVI at nFramesPerSecond. False, with the reason in strError, when GStreamer
// or its elements are missing or the file cannot be written.
bool WriteMjpegAvi(const std::string& strPath, const std::vector<std::vector<std::uint8_t>>& vFrames, int nWidth,
                   int nHeight, int nFramesPerSecond, std::string& strError);
