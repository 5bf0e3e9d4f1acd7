/*
 * Plays folders of small pictures against the real clock and checks which one is showing, then
 * checks where the preview puts a frame. The fixture provides an empty temporary folder, and since
 * each picture has a single grey, its first pixel identifies it. A sequence is opened, given its
 * display time and started by the first WaitForFrame, after which the tests poll the current
 * picture. The placement test works on numbers alone.
 */
#include "camera/PictureSequence.h"
#include "camera/Preview.h"

#include "platform/image/ImageFile.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PictureSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folders.
        m_dir = fs::temp_directory_path() / ("moxel-pictures-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A picture whose every pixel is nGrey, so a test can tell pictures apart.
    void WritePicture(const std::string& strName, int nWidth, std::uint8_t nGrey) {
        std::vector<std::uint8_t> v(static_cast<std::size_t>(nWidth) * 8, nGrey);
        std::string strError;
        // A failure here leaves only this helper; the test is marked as failed but runs on.
        ASSERT_TRUE(SavePng((m_dir / strName).string(), v.data(), nWidth, 8, 1, strError)) << strError;
    }

    // Gives 0 when no picture is showing, so the tests write pictures with other greys.
    static std::uint8_t GreyOf(CPictureSequence& sequence, int* pnIndex) {
        const CLuminanceImage* p = sequence.CurrentPicture(pnIndex);
        return p ? p->m_vPixels[0] : 0;
    }

    fs::path m_dir;
};

TEST_F(PictureSequenceTest, PicturesFollowInNameOrderFromTheFirstFrameAndTheLastStays) {
    // Written out of name order, one with an upper-case extension, and joined by a text file that
    // must not take a turn.
    WritePicture("b.png", 20, 20);
    WritePicture("a.png", 10, 10);
    WritePicture("c.PNG", 30, 30);
    std::ofstream(m_dir / "notes.txt") << "not a picture";
    CPictureSequence sequence;
    std::string strError;
    ASSERT_TRUE(sequence.OpenFolder(m_dir, strError)) << strError;
    constexpr DWORD kDisplayMs = 40;
    sequence.SetDisplayTime(kDisplayMs);

    // The time does not run before the first frame is taken.
    int nIndex = -1;
    // usleep counts microseconds: 3 * 40 * 1000 is 120 ms, enough for a running clock to have left
    // the first picture.
    usleep(3 * kDisplayMs * 1000);
    EXPECT_EQ(GreyOf(sequence, &nIndex), 10);
    EXPECT_EQ(nIndex, 0);

    sequence.WaitForFrame();
    std::vector<int> vSeen;
    ASSERT_TRUE(PollUntil([&] {
        std::uint8_t nGrey = GreyOf(sequence, &nIndex);
        // Notes a grey only when it changes, so many polls of one picture give one entry.
        if (vSeen.empty() || vSeen.back() != nGrey) vSeen.push_back(nGrey);
        return nIndex == 2;
    }));
    EXPECT_EQ(vSeen, (std::vector<int>{10, 20, 30}));
    // Well past the last turn, the sequence must neither start over nor go empty.
    usleep(3 * kDisplayMs * 1000);
    EXPECT_EQ(GreyOf(sequence, &nIndex), 30);
    EXPECT_EQ(nIndex, 2);
    const CLuminanceImage* pLast = sequence.CurrentPicture(&nIndex);
    ASSERT_NE(pLast, nullptr);
    EXPECT_EQ(pLast->m_nWidth, 30);
}

TEST_F(PictureSequenceTest, AnUnreadableFileShowsNothingInItsTurnAndEmptyFoldersAreRefused) {
    CPictureSequence sequence;
    std::string strError;
    EXPECT_FALSE(sequence.OpenFolder(m_dir, strError));
    EXPECT_NE(strError.find("holds no PNG, JPEG or PGM file"), std::string::npos) << strError;
    EXPECT_FALSE(sequence.OpenFolder(m_dir / "missing", strError));
    EXPECT_NE(strError.find("cannot read the folder"), std::string::npos) << strError;

    // OpenFolder accepts the folder although this file cannot be decoded; the failure shows only
    // as a null picture during its turn.
    std::ofstream(m_dir / "1.png") << "broken";
    WritePicture("2.png", 10, 99);
    ASSERT_TRUE(sequence.OpenFolder(m_dir, strError)) << strError;
    sequence.SetDisplayTime(30);
    int nIndex = -1;
    EXPECT_EQ(sequence.CurrentPicture(&nIndex), nullptr);
    sequence.WaitForFrame();
    EXPECT_TRUE(PollUntil([&] { return GreyOf(sequence, &nIndex) == 99; }));
}

TEST(PreviewPlacementTest, FramesShowAtAMultipleOfHalfTheirSizeCentred) {
    struct Case {
        int nClientWidth, nClientHeight, nFrameWidth, nFrameHeight;
        RECT rcExpected;
    };
    // For the 100x100 frame k = 3 gives 150x150, so left is (240 - 150) / 2 = 45 and top (320 -
    // 150) / 2 = 85. At k = 1 the 640x480 frame is 320 wide, and (240 - 320) / 2 = -40 lets both
    // sides overhang equally.
    const Case cases[] = {
        {176, 220, 176, 144, {0, 38, 176, 182}},     // k = 2: the frame at its own size
        {240, 320, 176, 144, {32, 88, 208, 232}},    // k = 2 as well
        {240, 320, 100, 100, {45, 85, 195, 235}},    // k = 3: one and a half times
        {240, 320, 640, 480, {-40, 40, 280, 280}},   // k = 1: half size, wider than the screen
        {240, 320, 0, 0, {0, 0, 0, 0}},              // no frame yet
    };
    for (const Case& c : cases) {
        // The label holds the frame size only, so the two 176x144 cases look alike in a failure
        // message.
        SCOPED_TRACE(std::to_string(c.nFrameWidth) + "x" + std::to_string(c.nFrameHeight));
        RECT rc = CPreviewWindow::PlaceFrame(c.nClientWidth, c.nClientHeight, c.nFrameWidth, c.nFrameHeight);
        EXPECT_EQ(rc.left, c.rcExpected.left);
        EXPECT_EQ(rc.top, c.rcExpected.top);
        EXPECT_EQ(rc.right, c.rcExpected.right);
        EXPECT_EQ(rc.bottom, c.rcExpected.bottom);
    }
}

}  // namespace
