#pragma once
// CBinarizer: turns an 8-bit grayscale frame into the binary image that the QR
// finder-pattern search works on (0 = dark, 255 = light, same size and pixel order
// as the frame). Two methods write into the same image, which the object owns:
//
// - global: one Otsu threshold over the whole frame, cheap enough for every frame;
// - local: thresholds at the 11 x 11 corners of a 10 x 10 block grid, derived from
//   block statistics and interpolated bilinearly inside each block. Columns and rows
//   beyond the last whole block are not written and keep what the image held.
//
// The recognition worker owns one binarizer and uses it on its own thread only.
// Frames narrower or lower than kMinFrameSide pixels are refused: the block grid
// would have blocks of zero pixels.

#include <cstddef>
#include <cstdint>
#include <memory>

// Writes a binary image (0 = dark, anything else light) as an 8-bit BMP with a black
// and white palette, one byte per pixel (1 = light), rows top first and unpadded.
// False when the file can't be written.
bool DumpBinaryImage(const char* pszPath, const std::uint8_t* pImage, int nWidth, int nHeight);

// The histogram of 8-bit values: pHistogram[v] receives, in single precision, what
// adding 1.0 for every pixel of value v gives (the count, exact up to 2^24).
void CountLevels(const std::uint8_t* pPixels, std::size_t nPixels, float pHistogram[256]);

class CBinarizer {
public:
    static constexpr int kGridNodes = 11;  // nodes per side of the threshold grid
    static constexpr int kGridBlocks = kGridNodes - 1;
    static constexpr int kMinFrameSide = kGridBlocks;  // at least one pixel per block
    // Largest frame accepted; far above any camera format, it keeps sizes in int.
    static constexpr long long kMaxFramePixels = 64LL * 1024 * 1024;

    CBinarizer();
    ~CBinarizer();
    CBinarizer(const CBinarizer&) = delete;
    CBinarizer& operator=(const CBinarizer&) = delete;

    // Binarizes the frame with the chosen method, preparing the arrays first when
    // the size changed. Returns the binary image (owned by this object), or nullptr
    // for a missing or refused frame; then nothing was read or written.
    const std::uint8_t* Binarize(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight, bool bGlobal);

    // Makes the arrays for a frame size; keeps them when the size is the same. False
    // for a refused size or a failed allocation, leaving the object as it was.
    bool Prepare(int nWidth, int nHeight);

    // The methods on a frame of the prepared size. BinarizeGlobal returns the
    // threshold used, or -1 when nothing is prepared.
    int BinarizeGlobal(const std::uint8_t* pImgGrayscale);
    bool BinarizeLocal(const std::uint8_t* pImgGrayscale);

    // Debugging aid: writes the binary image as an 8-bit, two-colour BMP. The file is
    // overwritten each time. False when nothing is prepared or the file can't be
    // written.
    bool DumpToFile(const char* pszPath = "binarized.bmp") const;

    // ---- State ----
    std::unique_ptr<std::uint8_t[]> m_pBinarized;     // m_nWidth x m_nHeight
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::unique_ptr<std::uint64_t[]> m_pIntensities;   // 11 x 11 summed-area grid of values
    std::unique_ptr<std::uint64_t[]> m_pIntensities2;  // the same for squared values
    std::unique_ptr<std::uint8_t[]> m_pToInterpolate;  // threshold at each grid node
    std::int32_t m_nBlockWidth = 32;
    std::int32_t m_nBlockHeight = 24;

private:
    void ComputeIntensities(const std::uint8_t* pImgGrayscale);
    void ComputeNodeThresholds(const std::uint8_t* pImgGrayscale);
    void Interpolate(const std::uint8_t* pImgGrayscale);
};
