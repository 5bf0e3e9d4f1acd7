/*
 * Decides which camera the program uses. ConfiguredCamera reads MOXEL_CAMERA: a usable setting
 * goes through ParseCameraChoice, a missing one leads to a search for a V4L2 webcam with the
 * synthetic camera as fallback, and a malformed one is reported on stderr and gives a default
 * CCameraChoice. The parsing helpers build their result in a local and hand it over only on
 * success, so a refused text leaves the caller's output alone.
 */
#include "platform/camera/CameraChoice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace {

// The V4L2 device nodes tried when looking for a webcam.
constexpr int kMaxVideoDevices = 64;

// The rest is written only on a match, and it may be empty.
bool StartsWith(const std::string& str, const char* pszPrefix, std::string* pRest) {
    std::string strPrefix(pszPrefix);
    if (str.compare(0, strPrefix.size(), strPrefix) != 0) return false;
    *pRest = str.substr(strPrefix.size());
    return true;
}

bool ParseSize(const std::string& str, int* pnWidth, int* pnHeight) {
    int nWidth = 0, nHeight = 0;
    char chExtra = 0;
    // The extra %c catches trailing text: "320x240" converts two values and passes, "320x240z"
    // converts three and "320" only one, and both are refused.
    if (std::sscanf(str.c_str(), "%dx%d%c", &nWidth, &nHeight, &chExtra) != 2) return false;
    // A format narrower than a few pixels has no picture to show.
    constexpr int kMinSide = 2;
    constexpr int kMaxSide = 4096;
    if (nWidth < kMinSide || nHeight < kMinSide || nWidth > kMaxSide || nHeight > kMaxSide) return false;
    *pnWidth = nWidth;
    *pnHeight = nHeight;
    return true;
}

// Splits at the dashes, so "320x240-yuy2-vih" gives a size and two options. The size must come
// first; the options may follow in any order, and if several name a pixel format the last one
// wins.
bool ParseFormat(const std::string& strItem, CCaptureFormat* pFormat) {
    std::vector<std::string> vParts;
    std::size_t nStart = 0;
    for (;;) {
        std::size_t nDash = strItem.find('-', nStart);
        // At the last part nDash is npos, and the huge count that results makes substr run to the
        // end of the string.
        vParts.push_back(strItem.substr(nStart, nDash - nStart));
        if (nDash == std::string::npos) break;
        nStart = nDash + 1;
    }
    CCaptureFormat format;
    if (!ParseSize(vParts[0], &format.m_nWidth, &format.m_nHeight)) return false;
    for (std::size_t i = 1; i < vParts.size(); ++i) {
        const std::string& strPart = vParts[i];
        if (strPart == "rgb565") format.m_ePixels = EPixelFormat::Rgb565;
        else if (strPart == "rgb24") format.m_ePixels = EPixelFormat::Rgb24;
        else if (strPart == "yuy2") format.m_ePixels = EPixelFormat::Yuy2;
        else if (strPart == "vih") format.m_bFullVideoInfo = false;
        else return false;
    }
    // YUY2 pairs pixels: its width is even.
    if (format.m_ePixels == EPixelFormat::Yuy2 && format.m_nWidth % 2 != 0) return false;
    *pFormat = format;
    return true;
}

// All or nothing: one bad item refuses the list. An empty item, as after the comma in "320x240,",
// has no size and is refused too.
bool ParseFormats(const std::string& strList, std::vector<CCaptureFormat>* pFormats) {
    std::vector<CCaptureFormat> vFormats;
    std::size_t nStart = 0;
    for (;;) {
        std::size_t nComma = strList.find(',', nStart);
        CCaptureFormat format;
        if (!ParseFormat(strList.substr(nStart, nComma - nStart), &format)) return false;
        vFormats.push_back(format);
        if (nComma == std::string::npos) break;
        nStart = nComma + 1;
    }
    *pFormats = vFormats;
    return true;
}

// A node that can't be opened for reading and writing counts as no camera.
bool IsCaptureDevice(const std::string& strDevice) {
    int fd = open(strDevice.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    v4l2_capability caps{};
    // Where the driver fills in device_caps, those describe this node alone, while capabilities
    // covers the whole device. A webcam's metadata node would otherwise pass for a capture node.
    bool bCapture = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 &&
                    ((caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities) &
                     V4L2_CAP_VIDEO_CAPTURE) != 0;
    close(fd);
    return bCapture;
}

}  // namespace

// On failure strError is set and *pChoice stays as it was; on success strError isn't touched. The
// kinds that need a target refuse an empty one: "file:" falls through to the last branch and its
// message.
bool ParseCameraChoice(const std::string& strText, CCameraChoice* pChoice, std::string& strError) {
    CCameraChoice choice;
    std::string strRest;
    if (strText == "none") {
        choice.m_eKind = ECameraKind::None;
    } else if (strText == "synthetic") {
        choice.m_eKind = ECameraKind::Synthetic;
    } else if (StartsWith(strText, "synthetic:", &strRest)) {
        choice.m_eKind = ECameraKind::Synthetic;
        // Only the form with a colon gets here, so "synthetic:" without any format is an error,
        // while plain "synthetic" keeps the default list.
        if (!ParseFormats(strRest, &choice.m_vFormats)) {
            strError = "the formats \"" + strRest + "\" are not a list of WxH[-rgb565|-rgb24|-yuy2][-vih]";
            return false;
        }
    } else if (StartsWith(strText, "frames:", &strRest) && !strRest.empty()) {
        choice.m_eKind = ECameraKind::Frames;
        choice.m_strTarget = strRest;
    } else if (StartsWith(strText, "file:", &strRest) && !strRest.empty()) {
        choice.m_eKind = ECameraKind::VideoFile;
        choice.m_strTarget = strRest;
    } else if (StartsWith(strText, "v4l2:", &strRest) && !strRest.empty()) {
        choice.m_eKind = ECameraKind::Webcam;
        choice.m_strTarget = strRest;
    } else {
        strError = "\"" + strText + "\" names no camera (none, synthetic, frames:DIR, file:PATH or v4l2:DEVICE)";
        return false;
    }
    *pChoice = choice;
    return true;
}

// The lowest-numbered node that can capture wins; the result is empty if there is none. Checking
// that the node exists first avoids opening names that aren't there.
std::string FindFirstWebcam() {
    for (int i = 0; i < kMaxVideoDevices; ++i) {
        std::string strDevice = "/dev/video" + std::to_string(i);
        if (access(strDevice.c_str(), F_OK) == 0 && IsCaptureDevice(strDevice)) return strDevice;
    }
    return {};
}

CCameraChoice ConfiguredCamera() {
    const char* pszSetting = std::getenv("MOXEL_CAMERA");
    // getenv gives null for an unset variable, which a std::string can't be built from. Unset and
    // empty are treated alike from here on.
    std::string strSetting = pszSetting != nullptr ? pszSetting : "";
    CCameraChoice choice;
    if (strSetting.empty()) {
        // Looked for anew at each call, so a webcam plugged in later is found the next time.
        std::string strWebcam = FindFirstWebcam();
        choice.m_eKind = strWebcam.empty() ? ECameraKind::Synthetic : ECameraKind::Webcam;
        choice.m_strTarget = strWebcam;
        return choice;
    }
    std::string strError;
    if (ParseCameraChoice(strSetting, &choice, strError)) return choice;
    // Said once for each wrong setting, however often the camera is looked for.
    static std::mutex s_mutex;
    static std::set<std::string> s_setReported;
    // Guards the set against calls from several threads. insert reports true only for a setting
    // not seen before, so each wrong text is printed once.
    std::lock_guard lock(s_mutex);
    if (s_setReported.insert(strSetting).second) std::fprintf(stderr, "moxel: MOXEL_CAMERA: %s\n", strError.c_str());
    return CCameraChoice{};
}
