#pragma once
// The symbol readers that the recognition worker runs on each frame, and the hand-
// off of what they found. The worker owns one set for its whole life and calls it
// from its own thread only. The default set (MakeDefaultReaders) holds the QR
// reader and the EAN decoder; tests put stand-ins in their place.

#include <cstdint>
#include <memory>

class IFrameReaders {
public:
    virtual ~IFrameReaders() = default;

    // One QR attempt on the grayscale frame and its binary image, both borrowed for
    // the call. True when a symbol was located and decoded.
    virtual bool ReadQR(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                        int nHeight) = 0;

    // How far the last QR attempt got (a QRState value).
    virtual std::int32_t GetQRState() const = 0;

    // Hands the decoded QR text on to the content classifier and the main window;
    // returns when the user interface has handled it.
    virtual void ReportQR() = 0;

    // One EAN attempt on the grayscale frame. True when a new code was read.
    virtual bool ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) = 0;

    // Hands the EAN code on, as ReportQR does.
    virtual void ReportEAN() = 0;
};

// The readers the worker uses when nobody gave it others.
std::unique_ptr<IFrameReaders> MakeDefaultReaders();
