// Where the preview lands in the main window.

#include "camera/CaptureFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PreviewPlacementTest, FramesShowAtAMultipleOfHalfTheirSizeCentred) {
    struct Case {
        int nClientWidth, nClientHeight, nFrameWidth, nFrameHeight;
        RECT rcExpected;
    };
    const Case cases[] = {
        {176, 220, 176, 144, {0, 38, 176, 182}},    // k = 2: the frame at its own size
        {240, 320, 176, 144, {32, 88, 208, 232}},   // k = 2 as well
        {240, 320, 100, 100, {45, 85, 195, 235}},   // k = 3: one and a half times
        {240, 320, 640, 480, {-40, 40, 280, 280}},  // k = 1: half size, wider than the screen
        {240, 320, 0, 0, {0, 0, 0, 0}},             // no frame yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nFrameWidth) + "x" + std::to_string(c.nFrameHeight));
        RECT rc = PlacePreview(c.nClientWidth, c.nClientHeight, c.nFrameWidth, c.nFrameHeight);
        EXPECT_EQ(rc.left, c.rcExpected.left);
        EXPECT_EQ(rc.top, c.rcExpected.top);
        EXPECT_EQ(rc.right, c.rcExpected.right);
        EXPECT_EQ(rc.bottom, c.rcExpected.bottom);
    }
}

}  // namespace
