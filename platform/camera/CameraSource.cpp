/*
 * Turns a parsed camera choice into the one source object that serves it; the folder and GStreamer
 * sources may refuse to open.
 */
#include "platform/camera/CameraSource.h"

#include "platform/camera/CameraChoice.h"
#include "platform/camera/FrameFolder.h"
#include "platform/camera/GstSource.h"
#include "platform/camera/SyntheticScene.h"

std::unique_ptr<ICameraSource> OpenCameraSource(const CCameraChoice& choice, std::string& strError) {
    switch (choice.m_eKind) {
    case ECameraKind::Synthetic: return std::make_unique<CSyntheticScene>(choice.m_vFormats);
    case ECameraKind::Frames: return CFrameFolder::Open(choice.m_strTarget, strError);
    case ECameraKind::VideoFile: return CGstSource::Open(false, choice.m_strTarget, strError);
    case ECameraKind::Webcam: return CGstSource::Open(true, choice.m_strTarget, strError);
    case ECameraKind::None: break;
    }
    // Only None ends here; a failed Open above returns null with its own reason.
    strError = "there is no camera";
    return nullptr;
}
