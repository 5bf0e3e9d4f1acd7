/*
 * Encodes frames held in memory to an AVI file by pushing them through a GStreamer pipeline and
 * waiting for the end-of-stream message. The call blocks until the file is finished, the pipeline
 * reports an error or the wait runs out.
 */
#include "tools/testsupport/VideoFile.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

namespace {

// Longest wait for the muxer to finish the file.
constexpr GstClockTime kFinishTimeout = 20 * GST_SECOND;

}  // namespace

bool WriteMjpegAvi(const std::string& strPath, const std::vector<std::vector<std::uint8_t>>& vFrames, int nWidth,
                   int nHeight, int nFramesPerSecond, std::string& strError) {
    GError* pError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &pError)) {
        strError = pError != nullptr ? pError->message : "GStreamer cannot start";
        if (pError != nullptr) g_error_free(pError);
        return false;
    }
    GstElement* pPipeline = gst_parse_launch(
        "appsrc name=src format=time ! videoconvert ! jpegenc ! avimux ! filesink name=sink", &pError);
    // gst_parse_launch can return a pipeline and an error together, so both are checked and both
    // released.
    if (pPipeline == nullptr || pError != nullptr) {
        strError = pError != nullptr ? pError->message : "no pipeline";
        if (pError != nullptr) g_error_free(pError);
        if (pPipeline != nullptr) gst_object_unref(pPipeline);
        return false;
    }
    GstElement* pSink = gst_bin_get_by_name(GST_BIN(pPipeline), "sink");
    g_object_set(pSink, "location", strPath.c_str(), nullptr);
    gst_object_unref(pSink);
    GstElement* pSrc = gst_bin_get_by_name(GST_BIN(pPipeline), "src");
    GstCaps* pCaps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT, nWidth,
                                         "height", G_TYPE_INT, nHeight, "framerate", GST_TYPE_FRACTION,
                                         nFramesPerSecond, 1, nullptr);
    // Raw buffers do not describe themselves; the caps give the encoder the pixel format, size and
    // rate.
    gst_app_src_set_caps(GST_APP_SRC(pSrc), pCaps);
    gst_caps_unref(pCaps);
    gst_element_set_state(pPipeline, GST_STATE_PLAYING);
    // Nanoseconds per frame, so the rate must be above zero. At 25 frames per second this is
    // 40,000,000, and frame 3 starts at 120 ms.
    const GstClockTime tFrame = GST_SECOND / static_cast<GstClockTime>(nFramesPerSecond);
    for (std::size_t i = 0; i < vFrames.size(); ++i) {
        GstBuffer* pBuffer = gst_buffer_new_memdup(vFrames[i].data(), vFrames[i].size());
        GST_BUFFER_PTS(pBuffer) = i * tFrame;
        GST_BUFFER_DURATION(pBuffer) = tFrame;
        // appsrc takes ownership of the buffer, so it is not released here.
        gst_app_src_push_buffer(GST_APP_SRC(pSrc), pBuffer);
    }
    // Without end-of-stream the muxer would not complete the file and the wait below would end in
    // a timeout.
    gst_app_src_end_of_stream(GST_APP_SRC(pSrc));
    gst_object_unref(pSrc);
    GstBus* pBus = gst_element_get_bus(pPipeline);
    GstMessage* pMessage = gst_bus_timed_pop_filtered(pBus, kFinishTimeout,
                                                      static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // A null message means the timeout passed; otherwise it is either end-of-stream or an error.
    bool bDone = pMessage != nullptr && GST_MESSAGE_TYPE(pMessage) == GST_MESSAGE_EOS;
    if (!bDone) strError = pMessage != nullptr ? "the encoder failed" : "the encoder did not finish in time";
    if (pMessage != nullptr) gst_message_unref(pMessage);
    gst_object_unref(pBus);
    // A pipeline must be back in the NULL state before its last reference goes.
    gst_element_set_state(pPipeline, GST_STATE_NULL);
    gst_object_unref(pPipeline);
    return bDone;
}
