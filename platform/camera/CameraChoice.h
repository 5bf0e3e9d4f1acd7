#pragma once
// Which camera the device has: the setting MOXEL_CAMERA.
//
//   (unset or empty)      the first V4L2 webcam found, else the synthetic scene
//   none                  no camera: the device has no camera driver
//   synthetic[:FORMATS]   the built-in scene; FORMATS replaces its formats
//   frames:DIR            the image files of DIR in name order, each shown as a
//                         picture at rest for MOXEL_FRAME_MS (default 2000) ms
//   file:PATH             a video file, played over and over (GStreamer)
//   v4l2:DEVICE           a webcam, e.g. v4l2:/dev/video0 (GStreamer)
//
// FORMATS is a comma-separated list of WxH[-rgb565|-rgb24|-yuy2][-vih], in the
// order the camera offers them; "-vih" marks a driver that reports only the
// bare 88-byte video header for that format. Example:
// synthetic:640x480,320x240-yuy2,176x144-rgb24-vih.

#include "platform/camera/CameraSource.h"

#include <string>
#include <vector>

enum class ECameraKind { None, Synthetic, Frames, VideoFile, Webcam };

struct CCameraChoice {
    ECameraKind m_eKind = ECameraKind::None;
    std::string m_strTarget;               // the folder, file or device
    std::vector<CCaptureFormat> m_vFormats;  // synthetic formats given in the setting
};

// False, with a sentence for the user in strError, for a text that names no camera.
bool ParseCameraChoice(const std::string& strText, CCameraChoice* pChoice, std::string& strError);

// The device of the first V4L2 video capture device (/dev/video0 to 63), or "".
std::string FindFirstWebcam();

// The camera this device has now, from MOXEL_CAMERA and the webcams present.
// A setting that names no camera is reported once on standard error and
// counts as no camera.
CCameraChoice ConfiguredCamera();
