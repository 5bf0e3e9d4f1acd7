#pragma once
// CFrameScan: the per-frame recognition order, written once. The recognition
// worker, moxel-scan, the corpus tests and the benchmarks all scan frames through
// it, so that they run and measure one and the same path:
//
//   1. binarize the frame with the global threshold;
//   2. one QR reading;
//   3. when that reading found finder patterns but no symbol frame, binarize again
//      with the local thresholds and read once more; likewise, as a second chance,
//      when it located a symbol that did not decode;
//   4. when neither reading found a symbol but either saw finder patterns or
//      finder runs at the border, the QR reader's second chances;
//   5. only when no QR symbol was read, the EAN scan on the grayscale frame.
//
// The readers are borrowed (IFrameScanReaders); the binarizer and its image are
// owned. One thread at a time.

#include <cstdint>
#include <vector>

#include "recognition/Binarizer.h"

// The readers a frame scan calls. CSymbolReaders holds the program's QR reader and
// EAN decoder; the worker's tests put scripted stand-ins in their place.
class IFrameScanReaders {
public:
    virtual ~IFrameScanReaders() = default;

    // One QR attempt on the grayscale frame and its binary image, both borrowed for
    // the call. True when a symbol was located and decoded.
    virtual bool ReadQR(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth,
                        int nHeight) = 0;

    // How far the last QR attempt got (a QRState value).
    virtual std::int32_t GetQRState() const = 0;

    // The QR reader's second chances for a frame that its readings left without a
    // symbol (CQRCode::ReadSecondChances), on the frame and the binary image the
    // last reading used. Readers without them read nothing.
    virtual bool ReadQRSecondChances(const std::uint8_t* /*pImgGrayscale*/, const std::uint8_t* /*pImgBinarized*/,
                                     int /*nWidth*/, int /*nHeight*/) {
        return false;
    }
    // Whether the last QR attempt refused three finder look-alikes, at its contour
    // checks only, that lie like a symbol's corners.
    virtual bool QRNearMissesLookLikeSymbol() const { return false; }
    // Whether the binary image of the last QR attempt holds finder patterns pressed
    // into the frame's corners (a symbol cropped without its quiet zone).
    virtual bool QRFindersInFrameCorners() const { return false; }

    // One EAN attempt on the grayscale frame. True when a code was read.
    virtual bool ScanEAN(const std::uint8_t* pImgGrayscale, int nWidth, int nHeight) = 0;
};

enum class EFrameScanResult { None, QR, EAN };

class CFrameScan {
public:
    explicit CFrameScan(IFrameScanReaders& readers) : m_readers(readers) {}
    // The readers must outlive the scan.
    explicit CFrameScan(IFrameScanReaders&&) = delete;
    CFrameScan(const CFrameScan&) = delete;
    CFrameScan& operator=(const CFrameScan&) = delete;

    // Scans one frame of nWidth x nHeight luminance bytes, borrowed for the call.
    // Which reader succeeded, or None; a frame the binarizer refuses (missing, too
    // small, too large) reaches no reader.
    EFrameScanResult Scan(const std::uint8_t* pFrame, int nWidth, int nHeight);

    // The binary image as the last scan's QR readings left it, or nullptr when the
    // last frame was refused.
    const std::uint8_t* BinaryImage() const { return m_pBinary; }
    // Whether the last scan read a second time on the local binarization.
    bool ReadLocally() const { return m_bReadLocally; }

    // Which readers run: both, unless a caller looks for one kind of code only.
    // Without the QR reader the frame is not binarized either.
    void LimitTo(bool bQR, bool bEAN) {
        m_bQR = bQR;
        m_bEAN = bEAN;
    }

private:
    // Steps 1 to 3: true when a QR symbol was read.
    bool ReadQR(const std::uint8_t* pFrame, int nWidth, int nHeight);

    // Whether a first reading that ended in this state gets the second one.
    static bool WantsLocalReading(std::int32_t nState);

    IFrameScanReaders& m_readers;
    CBinarizer m_Binarizer;
    const std::uint8_t* m_pBinary = nullptr;  // the binarizer's image, or nullptr
    std::vector<std::uint8_t> m_vGlobalBinary;  // the global image, kept when the local one replaces it
    bool m_bReadLocally = false;
    bool m_bQR = true;
    bool m_bEAN = true;
};
