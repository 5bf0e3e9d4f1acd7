#pragma once
// JPEG files made at test time with the system's JPEG library, whole or broken
// in the ways files are broken in practice.

#include <cstdint>
#include <string>
#include <vector>

// A baseline JPEG of the grey picture (nWidth x nHeight bytes); bProgressive
// writes a progressive one.
std::string EncodeJpeg(const std::vector<std::uint8_t>& vGrey, int nWidth, int nHeight, bool bProgressive = false);

// The same file with the picture size in its frame header replaced: a small
// file that claims a huge picture.
std::string WithJpegSize(std::string strJpeg, int nWidth, int nHeight);
