#pragma once
// The symbol readers that the recognition worker scans each frame with, and the
// hand-off of what they found. The worker owns one set for its whole life and calls
// it from its own thread only. The default set (MakeDefaultReaders) holds the QR
// reader and the EAN decoder; tests put stand-ins in their place.

#include <memory>

#include "recognition/FrameScan.h"

class IFrameReaders {
public:
    virtual ~IFrameReaders() = default;

    // The readers the worker's frame scan calls; they live as long as this object.
    virtual IFrameScanReaders& ScanReaders() = 0;

    // Hands the decoded QR text on to the content classifier and the main window;
    // returns when the user interface has handled it.
    virtual void ReportQR() = 0;

    // Hands the EAN code on, as ReportQR does.
    virtual void ReportEAN() = 0;
};

// The readers the worker uses when nobody gave it others.
std::unique_ptr<IFrameReaders> MakeDefaultReaders();
