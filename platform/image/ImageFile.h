#pragma once
// Reading image files into 8-bit luminance frames, the form every reader of the
// recognition core takes. PNG, JPEG and PGM (binary P5 and plain P2) are read by
// content, whatever the file name says. Colour images are converted here, with one
// integer formula, so that every file format gives the same grey values.

#include <cstdint>
#include <string>
#include <vector>

struct CLuminanceImage {
    std::vector<std::uint8_t> m_vPixels;  // width x height bytes, row-major, no padding
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// Largest frame accepted from a file: anything bigger is refused, by the size its
// header gives, before anything is allocated for its pixels.
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;
// Largest image file read: the most a file of kMaxImagePixels can need (16-bit
// RGBA PNG, 8 bytes a pixel, stored uncompressed; plain PGM needs at most 6) and
// room for its headers and metadata.
constexpr std::size_t kMaxImageFileBytes = static_cast<std::size_t>(kMaxImagePixels) * 8 + (16u << 20);

// Loads the file. On failure returns false, leaves pImage as it was and puts the
// cause in words into strError: the file's ("no such file", "not a regular file",
// "permission denied", "too large for an image file") or the contents' ("damaged
// JPEG file: ...", "not a PNG, JPEG or PGM image").
bool LoadLuminanceImage(const std::string& strPath, CLuminanceImage* pImage, std::string& strError);

// The same for an image read from an open descriptor (standard input) to its end.
bool ReadLuminanceImage(int fd, CLuminanceImage* pImage, std::string& strError);

// Decodes an image held in memory (the same formats). Used by the loaders and by
// fuzzing, which may give a lower pixel limit to stay fast.
bool DecodeLuminanceImage(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage,
                          std::string& strError, long long nMaxPixels = kMaxImagePixels);

// Writes 8-bit grey or 24-bit RGB pixels as a PNG file. nChannels is 1 or 3.
bool SavePng(const std::string& strPath, const std::uint8_t* pPixels, int nWidth, int nHeight,
             int nChannels, std::string& strError);

// ITU-R BT.601 luma in integer arithmetic, rounded.
inline std::uint8_t RgbToLuminance(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}
