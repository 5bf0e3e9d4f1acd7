#pragma once
// What the recognition worker asks of the capture graph for one frame, in the
// order it asks: the frame size (read without the lock), the camera lock, the
// motion filter's wait for a picture at rest and the grayscale filter's copy of
// the newest frame. The camera object answers these for the running graph; tests
// answer them with frames of their own.
//
// Every call comes from the worker thread. WaitForFrame and GetFrame are called only
// between LockCamera and UnlockCamera.

#include "base/Types.h"

class IFrameSource {
public:
    virtual ~IFrameSource() = default;

    // The size of the frames that GetFrame delivers now; 0 x 0 without a graph.
    virtual void GetFrameSize(int* pnWidth, int* pnHeight) = 0;

    virtual void LockCamera() = 0;
    virtual void UnlockCamera() = 0;

    // Blocks until the motion filter has seen a frame at rest. Negative when there
    // is no motion filter or the wait failed.
    virtual HRESULT WaitForFrame() = 0;

    // Copies the newest frame (width x height bytes of the size reported) into
    // pBuffer. Negative when there is no grayscale filter or no frame was copied.
    virtual HRESULT GetFrame(BYTE* pBuffer) = 0;
};
