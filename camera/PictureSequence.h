#pragma once
// What the camera sees while no camera device stands behind it: still
// pictures, one after another, each in view for a settable time; the last one
// stays. Each picture is at rest: every frame of it counts as still.
//
// The pictures are the image files of a folder (PNG, JPEG or PGM, told by the
// name's ending), in name order, each read when its turn comes; or one uniform
// grey picture. The time runs from the moment the first frame is taken and
// goes on while the camera is released, as the world in front of a camera
// does: after a pause the picture of that moment is in view.
//
// Not thread-safe by itself: the camera calls it under its lock.

#include "base/Types.h"
#include "platform/image/ImageFile.h"

#include <filesystem>
#include <string>
#include <vector>

class CPictureSequence {
public:
    // A camera's frame rate: one frame every kFrameIntervalMs.
    static constexpr DWORD kFrameIntervalMs = 66;
    static constexpr DWORD kDefaultDisplayMs = 3000;

    // The image files of the folder. False, with strError for the user, when it
    // cannot be read or holds none.
    bool OpenFolder(const std::filesystem::path& folder, std::string& strError);
    // One grey picture of that size.
    void OpenBlank(int nWidth, int nHeight);
    void SetDisplayTime(DWORD dwMs) { m_dwDisplayMs = dwMs > 0 ? dwMs : 1; }

    // Waits for the next frame; the first one starts the time.
    void WaitForFrame();
    // The picture in view now, read when its turn has come; null when its file
    // cannot be read. Its position in the sequence goes to *pnIndex.
    const CLuminanceImage* CurrentPicture(int* pnIndex);

private:
    int IndexNow() const;

    std::vector<std::filesystem::path> m_vFiles;  // empty for the grey picture
    CLuminanceImage m_Current;
    int m_nLoaded = -1;        // the picture in m_Current
    bool m_bLoadFailed = false;
    DWORD m_dwDisplayMs = kDefaultDisplayMs;
    bool m_bTimeRuns = false;
    DWORD m_dwStart = 0;       // tick of the first frame
    DWORD m_dwLastFrame = 0;
};
