#include "platform/camera/CameraSource.h"

#include "platform/camera/CameraSpec.h"
#include "platform/camera/FrameFolder.h"
#include "platform/camera/GstSource.h"
#include "platform/camera/SyntheticScene.h"

std::unique_ptr<ICameraSource> OpenCameraSource(const CCameraSpec& spec, std::string& strError) {
    switch (spec.m_eKind) {
    case ECameraKind::Synthetic: return std::make_unique<CSyntheticScene>(spec.m_vFormats);
    case ECameraKind::Frames: return CFrameFolder::Open(spec.m_strTarget, strError);
    case ECameraKind::VideoFile: return CGstSource::Open(false, spec.m_strTarget, strError);
    case ECameraKind::Webcam: return CGstSource::Open(true, spec.m_strTarget, strError);
    case ECameraKind::None: break;
    }
    strError = "there is no camera";
    return nullptr;
}
