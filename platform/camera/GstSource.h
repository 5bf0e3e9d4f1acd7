#pragma once
// A camera through GStreamer: a video file (played over and over) or a V4L2
// webcam, decoded and scaled by GStreamer into RGB frames of the started
// format, which an appsink hands over.
//
// No call waits without a limit: frames are pulled with a time-out, and the
// pipeline's bus is read at every pull, so a pipeline that fails is noticed
// (its error goes to standard error once) instead of blocking the stream. A
// webcam that fails or goes away ends the stream; a file that ends starts
// again from its beginning.
//
// Formats: a file's own size (RGB565 and YUY2) and its picture fitted into
// 320 x 240 and 176 x 144; a webcam's sizes as its driver lists them (RGB565),
// the largest also as YUY2. Focus and zoom are the webcam's V4L2 controls
// (absolute focus with autofocus turned off, absolute zoom) where it has them.

#include "platform/camera/CameraSource.h"

class CGstSource : public ICameraSource {
public:
    // Null, with the reason, when the file or device cannot be played.
    static std::unique_ptr<CGstSource> Open(bool bWebcam, const std::string& strTarget, std::string& strError);
    ~CGstSource() override;

    std::string Describe() const override;
    const std::vector<CCaptureFormat>& Formats() const override { return m_vFormats; }
    bool Start(std::size_t nFormat, std::string& strError) override;
    void Stop() override;
    EFrameResult ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) override;
    bool GetControlRange(ECameraControl eControl, CControlRange* pRange) override;
    bool SetControl(ECameraControl eControl, long nValue) override;
    bool GetControl(ECameraControl eControl, long* pnValue) override;

    // Longest wait for a pipeline to change state (to open a file, a device).
    static constexpr int kStateChangeMs = 10000;

private:
    CGstSource() = default;
    struct CPipeline;

    bool m_bWebcam = false;
    std::string m_strTarget;
    std::vector<CCaptureFormat> m_vFormats;
    CCaptureFormat m_format;
    std::unique_ptr<CPipeline> m_pPipeline;
    CPicture m_picture;
    bool m_bErrorTold = false;
};
