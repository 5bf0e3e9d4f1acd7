#pragma once
// A camera that shows the image files of a folder (PNG, JPEG, PGM), in name
// order, each for MOXEL_FRAME_TIME milliseconds (3000 by default) as a
// picture at rest, then the next; the last one stays. The time runs from the
// first frame the scanner takes (NoteFrameTaken, told by the grayscale filter
// when the recognition worker first copies a frame) and goes on while the
// camera is released, as the world in front of a camera does: a camera made
// again (the graph is rebuilt after every dialog) shows the picture of that
// moment. Until then the first picture is in view.
//
// Files that cannot be read are left out (each reported once on standard
// error); a folder without one readable image cannot be opened. The formats
// are those of the first image: its own size (RGB565 and 24-bit RGB), and
// the same picture fitted into 320 x 240 and into 176 x 144. Every image is
// fitted into the started format, centred on white.

#include "platform/camera/CameraSource.h"
#include "platform/camera/FrameClock.h"

#include <chrono>
#include <filesystem>

// The scanner has taken a frame; the first call starts the pictures' time.
// Safe from any thread.
void NoteFrameTaken();

class CFrameFolder : public ICameraSource {
public:
    // Null, with the reason, when the folder holds no readable image.
    static std::unique_ptr<CFrameFolder> Open(const std::string& strFolder, std::string& strError);

    std::string Describe() const override { return "image folder " + m_strFolder; }
    const std::vector<CCaptureFormat>& Formats() const override { return m_vFormats; }
    bool Start(std::size_t nFormat, std::string& strError) override;
    void Stop() override { m_bStarted = false; }
    EFrameResult ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) override;
    bool GetControlRange(ECameraControl, CControlRange*) override { return false; }
    bool SetControl(ECameraControl, long) override { return false; }
    bool GetControl(ECameraControl, long*) override { return false; }

    // How long each picture stays: MOXEL_FRAME_TIME, else this.
    static constexpr int kDefaultPictureMs = 3000;
    static constexpr int kFramesPerSecond = 15;

private:
    CFrameFolder() = default;
    // Makes m_picture show file nIndex fitted into the started format.
    void ShowPicture(std::size_t nIndex);

    std::string m_strFolder;
    std::vector<std::filesystem::path> m_vFiles;
    std::vector<CCaptureFormat> m_vFormats;
    CCaptureFormat m_format;
    bool m_bStarted = false;
    int m_nPictureMs = kDefaultPictureMs;
    std::size_t m_nShown = static_cast<std::size_t>(-1);
    CPicture m_picture;
    CFrameClock m_clock{kFramesPerSecond};
};
