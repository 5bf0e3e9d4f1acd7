/*
 * Plays a folder of still images as a camera. Open tests every file, keeps the readable ones and
 * derives the formats from the first; Start picks a format and sizes the picture buffer. Each
 * ReadFrame waits for the frame clock, works out from the elapsed time which file is in view,
 * redraws the buffer if that file changed and writes it in the pixel format. The elapsed time
 * hangs on one process-wide start tick, set once by NoteFrameTaken, not on the folder object.
 */
#include "platform/camera/FrameFolder.h"

#include "platform/camera/PixelFormats.h"
#include "platform/image/ImageFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace {

// The fitted formats besides the first image's own size.
constexpr int kFitSizes[][2] = {{320, 240}, {176, 144}};
// Longest picture time accepted from the setting.
constexpr long kMaxPictureMs = 3600 * 1000;

// Rounds an odd number down, with 2 as the least: 175 gives 174, and 1 gives 2.
int Even(int n) { return std::max(2, n & ~1); }

// The largest size of the image's aspect that fits nMaxW x nMaxH.
void FitSize(int nWidth, int nHeight, int nMaxW, int nMaxH, int* pnW, int* pnH) {
    // The factor is held to 1, so a small image is never enlarged here. 1280 x 720 into 320 x 240
    // gives min(0.25, 0.33) = 0.25, hence 320 x 180.
    double f = std::min(1.0, std::min(double(nMaxW) / nWidth, double(nMaxH) / nHeight));
    *pnW = Even(static_cast<int>(nWidth * f));
    *pnH = std::max(2, static_cast<int>(nHeight * f));
}

int PictureMsSetting() {
    const char* psz = std::getenv("MOXEL_FRAME_TIME");
    if (psz == nullptr || *psz == 0) return CFrameFolder::kDefaultPictureMs;
    char* pEnd = nullptr;
    long n = std::strtol(psz, &pEnd, 10);
    // The whole text must be a number: "2.5" stops at the point and is refused. Zero is refused
    // too, because ReadFrame divides by the result.
    if (*pEnd != 0 || n <= 0 || n > kMaxPictureMs) {
        std::fprintf(stderr, "moxel: MOXEL_FRAME_TIME \"%s\" is no time in milliseconds; %d is used\n", psz,
                     CFrameFolder::kDefaultPictureMs);
        return CFrameFolder::kDefaultPictureMs;
    }
    return static_cast<int>(n);
}

// Fits the grey image into the picture, centred on white: each picture pixel
// is the mean of the image pixels it covers (the nearest one when enlarging).
void FitInto(const CLuminanceImage& image, CPicture& picture) {
    // White first, so whatever the centred image leaves uncovered stays as margin.
    std::fill(picture.m_vRgb.begin(), picture.m_vRgb.end(), 255);
    // One factor for both directions keeps the aspect, and here it may exceed 1. A 100 x 50 image
    // in a 320 x 240 picture gets min(3.2, 4.8) = 3.2: it fills 320 x 160 with 40 white rows above
    // and below.
    double f = std::min(double(picture.m_nWidth) / image.m_nWidth, double(picture.m_nHeight) / image.m_nHeight);
    int nW = std::max(1, static_cast<int>(image.m_nWidth * f)), nH = std::max(1, static_cast<int>(image.m_nHeight * f));
    int nLeft = (picture.m_nWidth - nW) / 2, nTop = (picture.m_nHeight - nH) / 2;
    for (int y = 0; y < nH; ++y) {
        // At least one source row is taken even when enlarging: with f = 3.2, row 4 covers 1.25 to
        // 1.56, so y0 = 1 and y1 = 2. Columns follow the same rule.
        int y0 = static_cast<int>(y / f), y1 = std::max(y0 + 1, static_cast<int>((y + 1) / f));
        y1 = std::min(y1, image.m_nHeight);
        std::uint8_t* pRow = picture.Row(nTop + y);
        for (int x = 0; x < nW; ++x) {
            int x0 = static_cast<int>(x / f), x1 = std::min(image.m_nWidth, std::max(x0 + 1, static_cast<int>((x + 1) / f)));
            unsigned nSum = 0, nCount = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++nCount) nSum += image.m_vPixels[static_cast<std::size_t>(sy) * image.m_nWidth + sx];
            std::uint8_t nGrey = static_cast<std::uint8_t>(nCount ? nSum / nCount : 255);
            std::uint8_t* p = pRow + 3 * (nLeft + x);
            p[0] = p[1] = p[2] = nGrey;
        }
    }
}

// When the scanner took its first frame; zero before.
std::atomic<std::int64_t> s_nEpochTicks{0};

// Milliseconds since the first frame was taken, or 0 before it.
long long MillisecondsSinceFirstFrame() {
    std::int64_t nEpoch = s_nEpochTicks.load();
    if (nEpoch == 0) return 0;
    auto tEpoch = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(nEpoch));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tEpoch).count();
}

}  // namespace

// The exchange succeeds only while the tick is still zero, so of several calls, even simultaneous
// ones, just the first sets the start.
void NoteFrameTaken() {
    std::int64_t nExpected = 0;
    std::int64_t nNow = std::chrono::steady_clock::now().time_since_epoch().count();
    // Zero means "not yet": a clock that reads zero itself is taken one tick later.
    s_nEpochTicks.compare_exchange_strong(nExpected, nNow != 0 ? nNow : 1);
}

std::unique_ptr<CFrameFolder> CFrameFolder::Open(const std::string& strFolder, std::string& strError) {
    std::error_code error;
    std::vector<std::filesystem::path> vFiles;
    for (std::filesystem::directory_iterator it(strFolder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) vFiles.push_back(it->path());
    if (error) {
        strError = "cannot read the folder " + strFolder + ": " + error.message();
        return nullptr;
    }
    // A directory is listed in no particular order. The sort compares text, not numbers, so
    // "10.png" comes before "2.png".
    std::sort(vFiles.begin(), vFiles.end());
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<CFrameFolder> pFolder(new CFrameFolder);
    pFolder->m_strFolder = strFolder;
    CLuminanceImage first;
    for (const std::filesystem::path& file : vFiles) {
        CLuminanceImage image;
        std::string strLoadError;
        if (!LoadLuminanceImage(file.string(), &image, strLoadError)) {
            std::fprintf(stderr, "moxel: %s is left out of the camera's pictures: %s\n", file.c_str(), strLoadError.c_str());
            continue;
        }
        // Each image is loaded only to prove it readable; just the first is kept, for its size.
        // ShowPicture loads the files again when their turn comes.
        if (pFolder->m_vFiles.empty()) first = std::move(image);
        pFolder->m_vFiles.push_back(file);
    }
    if (pFolder->m_vFiles.empty()) {
        strError = "the folder " + strFolder + " holds no image file that can be read";
        return nullptr;
    }
    int nW = Even(std::min(first.m_nWidth, 4096)), nH = std::max(2, std::min(first.m_nHeight, 4096));
    pFolder->m_vFormats.push_back({EPixelFormat::Rgb565, nW, nH, true});
    pFolder->m_vFormats.push_back({EPixelFormat::Rgb24, nW, nH, true});
    for (const auto& fit : kFitSizes) {
        int nFitW = 0, nFitH = 0;
        FitSize(first.m_nWidth, first.m_nHeight, fit[0], fit[1], &nFitW, &nFitH);
        // A fitted size equal to the full size is not offered twice: a 320 x 240 image gets only
        // the 176 x 144 fit, reduced to its aspect as 176 x 132.
        if (nFitW != nW || nFitH != nH) pFolder->m_vFormats.push_back({EPixelFormat::Rgb565, nFitW, nFitH, true});
    }
    pFolder->m_nPictureMs = PictureMsSetting();
    return pFolder;
}

bool CFrameFolder::Start(std::size_t nFormat, std::string& strError) {
    if (nFormat >= m_vFormats.size()) {
        strError = "the image folder has no format " + std::to_string(nFormat);
        return false;
    }
    m_format = m_vFormats[nFormat];
    m_picture.Resize(m_format.m_nWidth, m_format.m_nHeight);
    // No index equals this value, so the first ReadFrame draws the picture into the newly sized
    // buffer.
    m_nShown = static_cast<std::size_t>(-1);
    m_clock.Restart();
    m_bStarted = true;
    return true;
}

void CFrameFolder::ShowPicture(std::size_t nIndex) {
    // Noted before loading, so a file that fails is not tried again at every frame.
    m_nShown = nIndex;
    CLuminanceImage image;
    std::string strError;
    if (!LoadLuminanceImage(m_vFiles[nIndex].string(), &image, strError)) {
        // The file changed since the folder was read: a white picture stands in.
        std::fill(m_picture.m_vRgb.begin(), m_picture.m_vRgb.end(), 255);
        return;
    }
    FitInto(image, m_picture);
}

EFrameResult CFrameFolder::ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) {
    if (!m_bStarted || cbFrame < CaptureFrameBytes(m_format)) return EFrameResult::Ended;
    if (!m_clock.WaitForNextFrame(nTimeoutMs)) return EFrameResult::Timeout;
    // With 3000 ms a picture, 7500 ms gives index 2; in a folder of two files the limit makes it
    // 1, the last picture.
    std::size_t nIndex = std::min(static_cast<std::size_t>(MillisecondsSinceFirstFrame() / m_nPictureMs), m_vFiles.size() - 1);
    if (nIndex != m_nShown) ShowPicture(nIndex);
    WritePictureFrame(m_picture, m_format.m_ePixels, pFrame);
    return EFrameResult::Frame;
}
