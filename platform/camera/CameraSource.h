#pragma once
// The camera behind the capture filter: where frames come from, in which
// formats, and the camera's controls.
//
// A source is chosen by the setting MOXEL_CAMERA (CameraChoice.h): the synthetic
// scene, the image files of a folder, a video file or a V4L2 webcam through
// GStreamer. Each offers several capture formats; the capture filter starts it
// in the one the application chose and then reads one frame after another on
// the graph's streaming thread. Frames come at the camera's pace: ReadFrame
// waits for the next one, never longer than it is told.
//
// Pictures are written as a camera driver writes them: RGB formats bottom row
// first (a positive bitmap height), YUY2 top row first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class EPixelFormat { Rgb565, Rgb24, Yuy2 };

struct CCaptureFormat {
    EPixelFormat m_ePixels = EPixelFormat::Rgb565;
    int m_nWidth = 0;
    int m_nHeight = 0;
    // False for a format whose driver reports only the bare 88-byte video
    // header instead of a whole VIDEOINFO.
    bool m_bFullVideoInfo = true;
};

// Bytes in one frame of the format, rows padded to four bytes.
std::size_t CaptureFrameBytes(const CCaptureFormat& format);

// An RGB picture, top row first, three bytes a pixel (red, green, blue).
struct CPicture {
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::uint8_t> m_vRgb;

    void Resize(int nWidth, int nHeight);
    std::uint8_t* Row(int y) { return m_vRgb.data() + static_cast<std::size_t>(y) * m_nWidth * 3; }
    const std::uint8_t* Row(int y) const { return m_vRgb.data() + static_cast<std::size_t>(y) * m_nWidth * 3; }
};

enum class ECameraControl { Focus, Zoom };

struct CControlRange {
    long m_nMin = 0;
    long m_nMax = 0;
    long m_nStep = 1;
    long m_nDefault = 0;
};

enum class EFrameResult {
    Frame,    // a frame was written
    Timeout,  // none came in time; the camera may still deliver
    Ended,    // the camera delivers no more frames (the device failed or went away)
};

class ICameraSource {
public:
    virtual ~ICameraSource() = default;

    // What the camera is, for messages: "synthetic scene", a folder, a device.
    virtual std::string Describe() const = 0;
    virtual const std::vector<CCaptureFormat>& Formats() const = 0;

    // Starts delivering frames in Formats()[nFormat]; false, with the reason
    // in strError, when the camera cannot. A started camera is stopped first.
    virtual bool Start(std::size_t nFormat, std::string& strError) = 0;
    virtual void Stop() = 0;

    // Waits at most nTimeoutMs for the next frame and writes it into pFrame
    // (CaptureFrameBytes of the started format).
    virtual EFrameResult ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) = 0;

    // Camera controls; false when the camera has no such control (or the
    // value is refused).
    virtual bool GetControlRange(ECameraControl eControl, CControlRange* pRange) = 0;
    virtual bool SetControl(ECameraControl eControl, long nValue) = 0;
    virtual bool GetControl(ECameraControl eControl, long* pnValue) = 0;
};

struct CCameraChoice;

// Opens the camera that the choice names (see CameraChoice.h); null,
// with the reason in strError, when it cannot be opened.
std::unique_ptr<ICameraSource> OpenCameraSource(const CCameraChoice& choice, std::string& strError);
