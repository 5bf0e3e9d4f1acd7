/*
 * Plays a video file or a V4L2 webcam through a GStreamer pipeline and hands its frames out in the
 * capture formats. Open builds a throwaway pipeline, pauses it to learn the picture sizes and
 * turns them into the format list. Start builds a second pipeline for the chosen size; ReadFrame
 * then pulls RGB samples from its sink, copies them into m_picture and has them converted to the
 * started pixel format. A file that ends is wound back, while a webcam that ends is finished. The
 * camera controls bypass the pipeline and talk to the device directly.
 */
#include "platform/camera/GstSource.h"

#include "platform/camera/PixelFormats.h"

#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

// The pipelines: the file or device is set as a property of the element
// named "src", never written into the description, so no name can change
// what the pipeline does.
constexpr char kFilePipeline[] =
    "filesrc name=src ! decodebin ! videoconvert ! videoscale ! capsfilter name=caps ! appsink name=sink";
// Differs from the file pipeline only in its source element. Make finds the elements by the names
// src, caps and sink, so both descriptions must keep them.
constexpr char kWebcamPipeline[] =
    "v4l2src name=src ! decodebin ! videoconvert ! videoscale ! capsfilter name=caps ! appsink name=sink";
// Frames waiting in the sink at most; older ones are dropped, as a camera does.
constexpr guint kSinkBuffers = 2;
// Sizes offered by a webcam whose driver lists ranges instead of sizes.
constexpr int kCommonSizes[][2] = {{640, 480}, {352, 288}, {320, 240}, {176, 144}};
// Reduced sizes offered for a video file besides its own.
constexpr int kFitSizes[][2] = {{320, 240}, {176, 144}};
// Webcam sizes offered at most.
constexpr std::size_t kMaxWebcamSizes = 6;

// GStreamer is initialised once per process, and the outcome is kept: after a failure each later
// call returns false with the same message, without another attempt.
bool InitGstreamer(std::string& strError) {
    static std::once_flag s_once;
    static bool s_bReady = false;
    static std::string s_strError;
    std::call_once(s_once, [] {
        GError* pError = nullptr;
        s_bReady = gst_init_check(nullptr, nullptr, &pError) != FALSE;
        if (!s_bReady) s_strError = pError != nullptr ? pError->message : "GStreamer cannot start";
        if (pError != nullptr) g_error_free(pError);
    });
    if (!s_bReady) strError = s_strError;
    return s_bReady;
}

// Waits at most nTimeoutMs for a pending state change. Failure and a change still under way both
// give VOID_PENDING, which matches no state that is asked for here. A live source such as a webcam
// reports "no preroll" when paused; that is neither of the two, so its state counts as reached.
GstState StateAfterChange(GstElement* pPipeline, int nTimeoutMs) {
    GstState state = GST_STATE_NULL;
    GstStateChangeReturn ret =
        gst_element_get_state(pPipeline, &state, nullptr, static_cast<GstClockTime>(nTimeoutMs) * GST_MSECOND);
    return ret == GST_STATE_CHANGE_FAILURE || ret == GST_STATE_CHANGE_ASYNC ? GST_STATE_VOID_PENDING : state;
}

// The first error waiting on the bus, or "".
std::string PopBusError(GstElement* pPipeline, bool* pbEnded) {
    GstBus* pBus = gst_element_get_bus(pPipeline);
    std::string strError;
    // Empties the bus of errors and end-of-stream messages, keeping the text of the first error
    // only. Messages taken here are gone, so an end is reported through pbEnded just once; a
    // caller that needs to know later must ask the sink.
    while (GstMessage* pMessage =
               gst_bus_pop_filtered(pBus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        if (GST_MESSAGE_TYPE(pMessage) == GST_MESSAGE_EOS) {
            if (pbEnded != nullptr) *pbEnded = true;
        } else if (strError.empty()) {
            GError* pError = nullptr;
            gst_message_parse_error(pMessage, &pError, nullptr);
            strError = pError != nullptr ? pError->message : "unknown GStreamer error";
            if (pError != nullptr) g_error_free(pError);
        }
        gst_message_unref(pMessage);
    }
    gst_object_unref(pBus);
    return strError;
}

// YUY2 stores pixels in pairs that share their colour, so widths are rounded down to even: 175
// gives 174. The least is 2.
int Even(int n) { return std::max(2, n & ~1); }

// Scales down to fit the limits, never up. 1280 x 720 gives 320 x 180 for the limit 320 x 240, and
// 176 x 99 for 176 x 144; only the width is made even.
void FitSize(int nWidth, int nHeight, int nMaxW, int nMaxH, int* pnW, int* pnH) {
    double f = std::min(1.0, std::min(double(nMaxW) / nWidth, double(nMaxH) / nHeight));
    *pnW = Even(static_cast<int>(nWidth * f));
    *pnH = std::max(2, static_cast<int>(nHeight * f));
}

// Adds the sizes one caps structure allows.
void AddStructureSizes(const GstStructure* pStructure, std::set<std::pair<int, int>>& sizes) {
    const GValue* pWidth = gst_structure_get_value(pStructure, "width");
    const GValue* pHeight = gst_structure_get_value(pStructure, "height");
    // A structure without both fields names no size and adds nothing.
    if (pWidth == nullptr || pHeight == nullptr) return;
    if (G_VALUE_HOLDS_INT(pWidth) && G_VALUE_HOLDS_INT(pHeight)) {
        sizes.insert({g_value_get_int(pWidth), g_value_get_int(pHeight)});
        return;
    }
    // From ranges, only the common sizes within both are taken: widths 160 to 400 with heights 120
    // to 300 give 352 x 288, 320 x 240 and 176 x 144, but not 640 x 480.
    if (GST_VALUE_HOLDS_INT_RANGE(pWidth) && GST_VALUE_HOLDS_INT_RANGE(pHeight)) {
        for (const auto& size : kCommonSizes)
            if (size[0] >= gst_value_get_int_range_min(pWidth) && size[0] <= gst_value_get_int_range_max(pWidth) &&
                size[1] >= gst_value_get_int_range_min(pHeight) && size[1] <= gst_value_get_int_range_max(pHeight))
                sizes.insert({size[0], size[1]});
    }
}

}  // namespace

// Owns one reference to the pipeline and one to its sink. Make may fail half way; the destructor
// releases whatever has been set by then, so a caller simply drops the object.
struct CGstSource::CPipeline {
    GstElement* m_pPipeline = nullptr;
    GstElement* m_pSink = nullptr;

    ~CPipeline() {
        if (m_pSink != nullptr) gst_object_unref(m_pSink);
        if (m_pPipeline != nullptr) {
            // GStreamer requires an element to be in the NULL state before its last reference
            // goes; this also stops the streaming and closes the file or device.
            gst_element_set_state(m_pPipeline, GST_STATE_NULL);
            gst_object_unref(m_pPipeline);
        }
    }

    // The pipeline for the file or device, delivering RGB of the size (0 x 0:
    // the picture's own size).
    bool Make(bool bWebcam, const std::string& strTarget, int nWidth, int nHeight, std::string& strError) {
        GError* pError = nullptr;
        m_pPipeline = gst_parse_launch(bWebcam ? kWebcamPipeline : kFilePipeline, &pError);
        // The parser can return a pipeline and an error together, for instance when an element is
        // missing, so the error is checked first. The partial pipeline is left to the destructor.
        if (pError != nullptr) {
            strError = pError->message;
            g_error_free(pError);
            return false;
        }
        if (m_pPipeline == nullptr) {
            strError = "the GStreamer elements for video are missing";
            return false;
        }
        GstElement* pSrc = gst_bin_get_by_name(GST_BIN(m_pPipeline), "src");
        g_object_set(pSrc, bWebcam ? "device" : "location", strTarget.c_str(), nullptr);
        gst_object_unref(pSrc);
        // ReadFrame copies three bytes a pixel, so RGB is demanded whatever the source delivers;
        // the converter and scaler ahead of the filter do the work. Without a size the caps leave
        // width and height open, and the picture's own size comes through.
        GstCaps* pCaps = nWidth > 0 ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width",
                                                          G_TYPE_INT, nWidth, "height", G_TYPE_INT, nHeight, nullptr)
                                    : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
        GstElement* pCapsFilter = gst_bin_get_by_name(GST_BIN(m_pPipeline), "caps");
        g_object_set(pCapsFilter, "caps", pCaps, nullptr);
        gst_object_unref(pCapsFilter);
        // The filter holds its own reference to the caps, so this one is given back.
        gst_caps_unref(pCaps);
        // This reference is kept, unlike those to src and caps, because samples are pulled from
        // the sink until the pipeline is destroyed.
        m_pSink = gst_bin_get_by_name(GST_BIN(m_pPipeline), "sink");
        // A file plays at its own pace; a webcam delivers as fast as it can.
        g_object_set(m_pSink, "max-buffers", kSinkBuffers, "drop", TRUE, "sync", bWebcam ? FALSE : TRUE, nullptr);
        return true;
    }

    // Sets the state and waits for it, watching the bus.
    bool SetState(GstState state, std::string& strError) {
        // A change can fail at once or not be finished within kStateChangeMs. In both cases the
        // bus is asked for the cause, such as a missing file, and the general message is used only
        // when it has none.
        if (gst_element_set_state(m_pPipeline, state) == GST_STATE_CHANGE_FAILURE || StateAfterChange(m_pPipeline, kStateChangeMs) != state) {
            strError = PopBusError(m_pPipeline, nullptr);
            if (strError.empty()) strError = "the video did not start in time";
            return false;
        }
        return true;
    }
};

// Returns a source that is not yet started and has at least one format; otherwise null, with the
// reason in strError.
std::unique_ptr<CGstSource> CGstSource::Open(bool bWebcam, const std::string& strTarget, std::string& strError) {
    if (!InitGstreamer(strError)) return nullptr;
    std::unique_ptr<CGstSource> pSource(new CGstSource);
    pSource->m_bWebcam = bWebcam;
    pSource->m_strTarget = strTarget;
    // Lives only until Open returns, which closes the webcam again before Start opens it with a
    // pipeline of its own.
    CPipeline probe;
    if (!probe.Make(bWebcam, strTarget, 0, 0, strError)) return nullptr;
    // Paused, the pipeline decodes its first frame, which tells the size.
    if (!probe.SetState(GST_STATE_PAUSED, strError)) {
        strError = "cannot play " + strTarget + ": " + strError;
        return nullptr;
    }
    if (bWebcam) {
        // Drivers list the same size once for each pixel format, so a set is used to drop the
        // repeats.
        std::set<std::pair<int, int>> sizes;
        GstElement* pSrc = gst_bin_get_by_name(GST_BIN(probe.m_pPipeline), "src");
        // The pad of the source element itself is asked, because further down the scaler would
        // accept nearly any size.
        GstPad* pPad = gst_element_get_static_pad(pSrc, "src");
        GstCaps* pCaps = gst_pad_query_caps(pPad, nullptr);
        for (guint i = 0; i < gst_caps_get_size(pCaps); ++i) AddStructureSizes(gst_caps_get_structure(pCaps, i), sizes);
        gst_caps_unref(pCaps);
        gst_object_unref(pPad);
        gst_object_unref(pSrc);
        std::vector<std::pair<int, int>> vSizes(sizes.begin(), sizes.end());
        // Largest area first, so that the cut below drops the smallest sizes and vSizes[0] is the
        // largest, which is also offered as YUY2.
        std::sort(vSizes.begin(), vSizes.end(), [](auto a, auto b) { return a.first * a.second > b.first * b.second; });
        if (vSizes.size() > kMaxWebcamSizes) vSizes.resize(kMaxWebcamSizes);
        for (auto [nW, nH] : vSizes) pSource->m_vFormats.push_back({EPixelFormat::Rgb565, Even(nW), nH, true});
        if (!vSizes.empty()) pSource->m_vFormats.push_back({EPixelFormat::Yuy2, Even(vSizes[0].first), vSizes[0].second, true});
    } else {
        GstSample* pSample = gst_app_sink_try_pull_preroll(GST_APP_SINK(probe.m_pSink), kStateChangeMs * GST_MSECOND);
        GstVideoInfo info;
        // The size is copied into info, which therefore stays valid after the sample is released.
        bool bKnown = pSample != nullptr && gst_video_info_from_caps(&info, gst_sample_get_caps(pSample));
        if (pSample != nullptr) gst_sample_unref(pSample);
        if (!bKnown) {
            strError = strTarget + " holds no video that can be read";
            return nullptr;
        }
        int nW = Even(GST_VIDEO_INFO_WIDTH(&info)), nH = std::max(2, GST_VIDEO_INFO_HEIGHT(&info));
        pSource->m_vFormats.push_back({EPixelFormat::Rgb565, nW, nH, true});
        pSource->m_vFormats.push_back({EPixelFormat::Yuy2, nW, nH, true});
        for (const auto& fit : kFitSizes) {
            int nFitW = 0, nFitH = 0;
            FitSize(nW, nH, fit[0], fit[1], &nFitW, &nFitH);
            // A fit that equals the full size would be a repeat and is left out: a 320 x 240 video
            // gets only 176 x 132 as a reduced format.
            if (nFitW != nW || nFitH != nH) pSource->m_vFormats.push_back({EPixelFormat::Rgb565, nFitW, nFitH, true});
        }
    }
    if (pSource->m_vFormats.empty()) {
        strError = strTarget + " offers no picture size";
        return nullptr;
    }
    return pSource;
}

CGstSource::~CGstSource() { Stop(); }

std::string CGstSource::Describe() const { return (m_bWebcam ? "webcam " : "video file ") + m_strTarget; }

// The running pipeline goes first, so that two never hold the webcam at once. A refused format or
// a failed start therefore leaves the source stopped, not running in its former format.
bool CGstSource::Start(std::size_t nFormat, std::string& strError) {
    Stop();
    if (nFormat >= m_vFormats.size()) {
        strError = "no format " + std::to_string(nFormat);
        return false;
    }
    m_format = m_vFormats[nFormat];
    m_picture.Resize(m_format.m_nWidth, m_format.m_nHeight);
    auto pPipeline = std::make_unique<CPipeline>();
    if (!pPipeline->Make(m_bWebcam, m_strTarget, m_format.m_nWidth, m_format.m_nHeight, strError) ||
        !pPipeline->SetState(GST_STATE_PLAYING, strError))
        return false;
    // Stored only once it plays; until then ReadFrame finds no pipeline and returns Ended.
    m_pPipeline = std::move(pPipeline);
    m_bErrorTold = false;
    return true;
}

// Destroying the pipeline is the whole stop; without one this does nothing, so it may be called
// repeatedly.
void CGstSource::Stop() { m_pPipeline.reset(); }

// Waits for one sample and delivers it. Ended is returned without a started pipeline, for a buffer
// that is too small, on a pipeline error and at the end of a webcam's stream; Timeout means the
// caller may try again.
EFrameResult CGstSource::ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) {
    if (!m_pPipeline || cbFrame < CaptureFrameBytes(m_format)) return EFrameResult::Ended;
    bool bEnded = false;
    std::string strError = PopBusError(m_pPipeline->m_pPipeline, &bEnded);
    if (!strError.empty()) {
        // Printed once per start, since the caller may go on reading after an error.
        if (!m_bErrorTold) std::fprintf(stderr, "moxel: %s: %s\n", Describe().c_str(), strError.c_str());
        m_bErrorTold = true;
        return EFrameResult::Ended;
    }
    GstAppSink* pSink = GST_APP_SINK(m_pPipeline->m_pSink);
    // A negative timeout is raised to 0, because as an unsigned clock time it would become an
    // enormous wait.
    GstSample* pSample = gst_app_sink_try_pull_sample(pSink, static_cast<GstClockTime>(std::max(0, nTimeoutMs)) * GST_MSECOND);
    if (pSample == nullptr) {
        // A null sample means either that the time ran out or that the stream ended. The sink is
        // asked as well, because the end message may have been taken from the bus by an earlier
        // call or have arrived after it was read.
        if (!bEnded && !gst_app_sink_is_eos(pSink)) return EFrameResult::Timeout;
        if (m_bWebcam) return EFrameResult::Ended;
        // The file has ended: from the beginning again.
        gst_element_seek_simple(m_pPipeline->m_pPipeline, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
        return EFrameResult::Timeout;
    }
    GstVideoInfo info;
    GstVideoFrame frame;
    // The size is compared before mapping because m_picture has room for exactly the started
    // format. Mapping comes last, so bRead also tells whether there is a frame to unmap.
    bool bRead = gst_video_info_from_caps(&info, gst_sample_get_caps(pSample)) &&
                 GST_VIDEO_INFO_WIDTH(&info) == m_format.m_nWidth && GST_VIDEO_INFO_HEIGHT(&info) == m_format.m_nHeight &&
                 gst_video_frame_map(&frame, &info, gst_sample_get_buffer(pSample), GST_MAP_READ);
    if (bRead) {
        const auto* pData = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        // Rows may be padded, so source rows are stepped by the stride: at a width of 350 a row
        // has 1050 bytes of pixels but usually takes 1052. The rows of m_picture are packed.
        int nStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < m_format.m_nHeight; ++y)
            std::copy(pData + static_cast<std::size_t>(y) * nStride, pData + static_cast<std::size_t>(y) * nStride + 3 * m_format.m_nWidth,
                      m_picture.Row(y));
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(pSample);
    // A sample that cannot be used is skipped, and pFrame is left unwritten.
    if (!bRead) return EFrameResult::Timeout;
    WritePictureFrame(m_picture, m_format.m_ePixels, pFrame);
    return EFrameResult::Frame;
}

namespace {

constexpr __u32 ControlId(ECameraControl eControl) {
    return eControl == ECameraControl::Focus ? V4L2_CID_FOCUS_ABSOLUTE : V4L2_CID_ZOOM_ABSOLUTE;
}

// The webcam's device for its controls, or -1.
int OpenControls(const std::string& strDevice) { return open(strDevice.c_str(), O_RDWR | O_NONBLOCK); }

}  // namespace

// Asks the driver through a descriptor opened for this call alone, so it does not depend on Start.
// A control marked as disabled counts as absent, and a step of 0 is raised to 1.
bool CGstSource::GetControlRange(ECameraControl eControl, CControlRange* pRange) {
    if (!m_bWebcam) return false;
    int fd = OpenControls(m_strTarget);
    if (fd < 0) return false;
    v4l2_queryctrl query{};
    query.id = ControlId(eControl);
    bool bHas = ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0 && (query.flags & V4L2_CTRL_FLAG_DISABLED) == 0;
    close(fd);
    if (!bHas) return false;
    *pRange = CControlRange{query.minimum, query.maximum, std::max(1, query.step), query.default_value};
    return true;
}

bool CGstSource::SetControl(ECameraControl eControl, long nValue) {
    if (!m_bWebcam) return false;
    int fd = OpenControls(m_strTarget);
    if (fd < 0) return false;
    // Zoom has no automatic mode to switch off here, so it goes straight to the driver.
    if (eControl == ECameraControl::Focus) {
        // A manual focus value holds only with the autofocus off; a webcam without one ignores this.
        v4l2_control automatic{V4L2_CID_FOCUS_AUTO, 0};
        ioctl(fd, VIDIOC_S_CTRL, &automatic);
    }
    v4l2_control control{ControlId(eControl), static_cast<__s32>(nValue)};
    // Only this call decides the result; that of the autofocus switch is not looked at.
    bool bSet = ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
    close(fd);
    return bSet;
}

bool CGstSource::GetControl(ECameraControl eControl, long* pnValue) {
    if (!m_bWebcam) return false;
    int fd = OpenControls(m_strTarget);
    if (fd < 0) return false;
    v4l2_control control{ControlId(eControl), 0};
    bool bGot = ioctl(fd, VIDIOC_G_CTRL, &control) == 0;
    close(fd);
    // The caller's variable is changed only when the driver has answered.
    if (bGot) *pnValue = control.value;
    return bGot;
}
