// The orientation calibration driven by the real motion filter: a scene that
// moves as it does when the phone goes left and then down, seen through a
// camera mounted each of the eight ways. Whatever the mounting, the flags the
// calibration finds must make the grayscale filter show the scene upright.

#include "app/CalibrationDialog.h"
#include "app/res/Resource.h"
#include "camera/Camera.h"
#include "net/Log.h"
#include "platform/dshow/GrayscaleImage.h"
#include "tools/testsupport/TempDeviceRoot.h"
#include "tools/testsupport/TestSourceFilter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

// The log's file goes into a device root of its own, made before the log.
namespace {
CTempDeviceRoot s_LogRoot;
}  // namespace
CLog g_Log(false);
CCamera g_Camera;

namespace {

// Square frames: a grid cell is 12 pixels either way, so a move of 12 pixels
// is one cell whichever axis of the frame it falls on.
constexpr int kSide = 240;
constexpr int kCell = kSide / 20;
// The camera's pace against the calibration's: three frames a reading.
constexpr int kFramesPerTick = 3;

// The scene, upright, top row first: a block pattern that never repeats near
// by, moved by (nOffsetU, nOffsetV) pixels (right, down).
unsigned Scene(int u, int v, int nOffsetU, int nOffsetV) {
    int nCellU = (u - nOffsetU + 100 * kCell) / kCell, nCellV = (v - nOffsetV + 100 * kCell) / kCell;
    std::uint32_t h = static_cast<std::uint32_t>(nCellU) * 0x9E3779B1u ^ static_cast<std::uint32_t>(nCellV) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return 16 + h % 224;
}

// One way of mounting the camera: which picture point each memory pixel
// shows. Bit 4 exchanges the axes, bit 2 mirrors them across, bit 1 keeps the
// rows top first (a camera bitmap stores them bottom first).
struct CMounting {
    int m_nWay;
    void Point(int x, int r, int* pu, int* pv) const {
        int a = (m_nWay & 4) ? r : x, b = (m_nWay & 4) ? x : r;
        *pu = (m_nWay & 2) ? kSide - 1 - a : a;
        *pv = (m_nWay & 1) ? b : kSide - 1 - b;
    }
};

std::vector<std::uint8_t> CameraFrame(const CMounting& mounting, int nOffsetU, int nOffsetV) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(kSide) * kSide * 2);
    for (int r = 0; r < kSide; ++r)
        for (int x = 0; x < kSide; ++x) {
            int u = 0, w = 0;
            mounting.Point(x, r, &u, &w);
            unsigned g = Scene(u, w, nOffsetU, nOffsetV);
            std::uint16_t p = static_cast<std::uint16_t>(((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3));
            v[2 * (static_cast<std::size_t>(r) * kSide + x)] = static_cast<std::uint8_t>(p);
            v[2 * (static_cast<std::size_t>(r) * kSide + x) + 1] = static_cast<std::uint8_t>(p >> 8);
        }
    return v;
}

class CalibrationTest : public testing::Test {
protected:
    void SetUp() override {
        m_hLibrary = dlopen(MOXEL_KINEMETER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_hLibrary, nullptr) << dlerror();
        auto pfnRegister = reinterpret_cast<PFNDLLREGISTERSERVER>(dlsym(m_hLibrary, "DllRegisterServer"));
        ASSERT_EQ(pfnRegister(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_Kinemeter, nullptr, CLSCTX_INPROC_SERVER, IID_IKinemeter,
                                   reinterpret_cast<void**>(&m_camera.m_pMotion)),
                  S_OK);
        IBaseFilter* pFilter = nullptr;
        m_camera.m_pMotion->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
        m_pSource = new CTestSourceFilter(MakeVideoType(MEDIASUBTYPE_RGB565, kSide, kSide));
        m_pSource->NonDelegatingAddRef();
        ASSERT_EQ(m_pSource->ConnectAndRun(pFilter), S_OK);
        pFilter->Release();
        m_dialog.m_pCamera = &m_camera;
    }
    void TearDown() override {
        m_camera.Release();
        if (m_pSource != nullptr) m_pSource->NonDelegatingRelease();
        dlclose(m_hLibrary);
    }

    // Frames of the scene moving by (nStepU, nStepV) pixels each, and a
    // reading every kFramesPerTick frames, until the state changes (at most
    // nMaxTicks readings). The readings it took.
    int MoveUntilDecided(const CMounting& mounting, int nStepU, int nStepV, int nMaxTicks) {
        int nState = m_dialog.m_nState;
        for (int nTick = 1; nTick <= nMaxTicks; ++nTick) {
            for (int i = 0; i < kFramesPerTick; ++i) {
                m_nU += nStepU;
                m_nV += nStepV;
                m_pSource->Push(CameraFrame(mounting, m_nU, m_nV));
            }
            m_dialog.CalibrationTick();
            if (m_dialog.m_nState != nState) return nTick;
        }
        return -1;
    }

    CTempDeviceRoot m_root;
    void* m_hLibrary = nullptr;
    CCamera m_camera;
    CTestSourceFilter* m_pSource = nullptr;
    CCalibrationDialog m_dialog;
    int m_nU = 0, m_nV = 0;
};

TEST_F(CalibrationTest, FindsHowTheCameraIsMountedEveryWay) {
    for (int nWay = 0; nWay < 8; ++nWay) {
        SCOPED_TRACE(nWay);
        CMounting mounting{nWay};
        m_dialog = CCalibrationDialog();
        m_dialog.m_pCamera = &m_camera;
        m_dialog.m_nState = 0;
        m_pSource->Push(CameraFrame(mounting, m_nU, m_nV));
        m_camera.m_pMotion->ResetMotion();
        // "Далее", then the phone goes left: the scene moves right on the screen.
        ASSERT_TRUE(m_dialog.OnCommand(ID_NEXT, 0));
        ASSERT_GT(MoveUntilDecided(mounting, kCell, 0, 20), 0) << "the left move was not recognised";
        ASSERT_EQ(m_dialog.m_nState, 2);
        // "Далее", then the phone goes down: the scene moves up.
        ASSERT_TRUE(m_dialog.OnCommand(ID_NEXT, 0));
        ASSERT_GT(MoveUntilDecided(mounting, 0, -kCell, 20), 0) << "the down move was not recognised";
        ASSERT_EQ(m_dialog.m_nState, 4);

        // The flags turn what this camera sees upright.
        std::vector<std::uint8_t> frame = CameraFrame(mounting, 0, 0);
        CGrayGeometry geometry;
        ASSERT_TRUE(PlanGrayFrame(kSide, kSide, m_dialog.m_nFlags, kSide, kSide, &geometry));
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(kSide) * kSide);
        std::vector<std::uint32_t> work;
        MakeGrayFrame(geometry, frame.data(), 2L * kSide, work, grey.data(), nullptr, 0);
        // RGB565 keeps 5 bits of red and blue: a grey level comes back within 6.
        constexpr int kQuantisation = 6;
        int nWrong = 0;
        for (int v = 0; v < kSide; ++v)
            for (int u = 0; u < kSide; ++u)
                if (std::abs(static_cast<int>(grey[v * kSide + u]) - static_cast<int>(Scene(u, v, 0, 0))) > kQuantisation)
                    ++nWrong;
        EXPECT_EQ(nWrong, 0) << "flags " << int(m_dialog.m_nFlags);
        // A camera bitmap as a driver writes it, bottom row first, needs no flag.
        if (nWay == 0) {
            EXPECT_EQ(m_dialog.m_nFlags, 0);
        }
    }
}

TEST_F(CalibrationTest, FewerThanFiveReadingsNeverDecideAndWaitingThrowsMotionAway) {
    CMounting upright{0};
    m_dialog.m_nState = 0;
    m_pSource->Push(CameraFrame(upright, m_nU, m_nV));
    m_camera.m_pMotion->ResetMotion();
    // Strong motion before "Далее" is recognised and thrown away.
    EXPECT_EQ(MoveUntilDecided(upright, 3 * kCell, 0, 10), -1);
    EXPECT_EQ(m_dialog.m_nState, 0);
    EXPECT_EQ(m_dialog.m_nReadings, 0) << "the recognised movement should have been reset";
    ASSERT_TRUE(m_dialog.OnCommand(ID_NEXT, 0));
    // Three cells a frame: the strongest motion there is, still four readings decide nothing.
    EXPECT_EQ(MoveUntilDecided(upright, 3 * kCell, 0, 4), -1);
    EXPECT_EQ(m_dialog.m_nState, 1);
    EXPECT_EQ(MoveUntilDecided(upright, 3 * kCell, 0, 1), 1);
    EXPECT_EQ(m_dialog.m_nState, 2);
    // Any other command is not the dialog's.
    EXPECT_FALSE(m_dialog.OnCommand(ID_EXIT, 0));
}

}  // namespace
