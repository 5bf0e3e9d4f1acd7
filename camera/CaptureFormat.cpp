/*
 * Does the whole-number arithmetic for picking a capture format and placing the preview; nothing
 * here keeps state between calls.
 */
#include "camera/CaptureFormat.h"

#include <algorithm>
#include <cstdlib>

bool FitsCaptureLimit(long nWidth, long nHeight, long nLargest) {
    return !(nWidth > nLargest && std::labs(nHeight) > nLargest);
}

bool ReplacesCaptureChoice(long nChosenWidth, long nChosenHeight, long nWidth, long nHeight) {
    return nWidth > nChosenWidth && std::labs(nHeight) > std::labs(nChosenHeight);
}

RECT PlacePreview(int nClientWidth, int nClientHeight, int nFrameWidth, int nFrameHeight) {
    if (nFrameWidth <= 0 || nFrameHeight <= 0) return RECT{0, 0, 0, 0};
    // Client 800x600 and frame 320x240 give k = min(2, 2) + 1 = 3, so 480x360 at (160, 120).
    int k = std::min(nClientWidth / nFrameWidth, nClientHeight / nFrameHeight) + 1;
    int nWidth = nFrameWidth * k / 2;
    int nHeight = nFrameHeight * k / 2;
    int nLeft = (nClientWidth - nWidth) / 2;
    int nTop = (nClientHeight - nHeight) / 2;
    return RECT{nLeft, nTop, nLeft + nWidth, nTop + nHeight};
}
