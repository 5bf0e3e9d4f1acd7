#pragma once
// The two pieces of arithmetic of the capture graph: which of the camera's
// formats to take, and where the preview goes in the main window.

#include "platform/ui/UiTypes.h"

// Whether a camera format of nWidth x nHeight (the height taken as its
// absolute value) is a candidate for a screen whose larger side is nLargest:
// it is too large only when both its sides are larger.
bool FitsCaptureLimit(long nWidth, long nHeight, long nLargest);

// Whether a later candidate replaces the current choice: only when it is
// strictly wider and strictly higher (absolute heights).
bool ReplacesCaptureChoice(long nChosenWidth, long nChosenHeight, long nWidth, long nHeight);

// Where a frame of w x h lands in a client area of W x H: k = min(W / w,
// H / h) + 1, the picture (w k)/2 x (h k)/2, centred. Empty for no frame.
RECT PlacePreview(int nClientWidth, int nClientHeight, int nFrameWidth, int nFrameHeight);
