/*
 * Turns elapsed time into a choice of still picture. OpenFolder or OpenBlank sets the source,
 * WaitForFrame paces the caller and starts the clock, and CurrentPicture asks IndexNow which
 * picture is due and loads it if m_Current holds another. Before the first WaitForFrame the index
 * is 0.
 */
#include "camera/PictureSequence.h"

#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <system_error>

namespace {

// Mid-grey: a picture with nothing on it.
constexpr std::uint8_t kBlankGrey = 128;

bool IsImageName(const std::filesystem::path& path) {
    std::string strExtension = path.extension().string();
    std::transform(strExtension.begin(), strExtension.end(), strExtension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return strExtension == ".png" || strExtension == ".jpg" || strExtension == ".jpeg" || strExtension == ".pgm";
}

}  // namespace

bool CPictureSequence::OpenFolder(const std::filesystem::path& folder, std::string& strError) {
    std::vector<std::filesystem::path> vFiles;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        strError = "cannot read the folder " + folder.string() + ": " + error.message();
        return false;
    }
    for (const auto& entry : it)
        if (entry.is_regular_file(error) && IsImageName(entry.path())) vFiles.push_back(entry.path());
    if (vFiles.empty()) {
        strError = "the folder " + folder.string() + " holds no PNG, JPEG or PGM file";
        return false;
    }
    // A directory is listed in no particular order, so the sort fixes the sequence.
    std::sort(vFiles.begin(), vFiles.end());
    // Members change only from here on, so a failed call leaves the earlier source in place.
    m_vFiles = std::move(vFiles);
    m_nLoaded = -1;
    return true;
}

void CPictureSequence::OpenBlank(int nWidth, int nHeight) {
    m_vFiles.clear();
    m_Current.m_nWidth = nWidth;
    m_Current.m_nHeight = nHeight;
    m_Current.m_vPixels.assign(static_cast<std::size_t>(nWidth) * nHeight, kBlankGrey);
    // With no files IndexNow gives 0, and CurrentPicture returns m_Current without loading.
    m_nLoaded = 0;
    m_bLoadFailed = false;
}

void CPictureSequence::WaitForFrame() {
    DWORD dwNow = GetTickCount();
    if (!m_bTimeRuns) {
        m_bTimeRuns = true;
        m_dwStart = m_dwLastFrame = dwNow;
        return;
    }
    // The next frame is due one interval after the last; a caller that came
    // late gets a frame at once.
    DWORD dwSince = dwNow - m_dwLastFrame;
    if (dwSince < kFrameIntervalMs) Sleep(kFrameIntervalMs - dwSince);
    m_dwLastFrame = GetTickCount();
}

int CPictureSequence::IndexNow() const {
    if (m_vFiles.empty() || !m_bTimeRuns) return 0;
    DWORD dwElapsed = GetTickCount() - m_dwStart;
    DWORD dwIndex = dwElapsed / m_dwDisplayMs;
    // At 3000 ms a picture, 7000 ms elapsed gives index 2; past the end the index stays on the
    // last file.
    return static_cast<int>(std::min<DWORD>(dwIndex, static_cast<DWORD>(m_vFiles.size() - 1)));
}

const CLuminanceImage* CPictureSequence::CurrentPicture(int* pnIndex) {
    int nIndex = IndexNow();
    *pnIndex = nIndex;
    if (m_vFiles.empty()) return &m_Current;
    if (nIndex != m_nLoaded) {
        // Marked before loading, so an unreadable file is tried once and then reported as null
        // until the index changes. The returned pointer refers to m_Current, whose content the
        // next successful load replaces.
        m_nLoaded = nIndex;
        std::string strError;
        CLuminanceImage image;
        m_bLoadFailed = !LoadLuminanceImage(m_vFiles[static_cast<std::size_t>(nIndex)].string(), &image, strError);
        if (!m_bLoadFailed) m_Current = std::move(image);
    }
    return m_bLoadFailed ? nullptr : &m_Current;
}
