#include "platform/device/DeviceInfo.h"

#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

namespace {

class DeviceInfoTest : public testing::Test {
protected:
    void TearDown() override { ResetDeviceInfo(); }
};

// The query exactly as the settings code makes it.
LONG QueryOrientation(DWORD* pdwOrientation) {
    DEVMODEW mode{};
    mode.dmSize = 192;
    mode.dmFields = DM_DISPLAYORIENTATION;
    mode.dmDisplayOrientation = 0xDEAD;
    LONG nResult = ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr);
    *pdwOrientation = mode.dmDisplayOrientation;
    return nResult;
}

TEST_F(DeviceInfoTest, OrientationQueryGivesTheSetAnswer) {
    DWORD dwOrientation = 0;
    EXPECT_EQ(QueryOrientation(&dwOrientation), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(dwOrientation, DMDO_0);
    for (DWORD dw : {DMDO_90, DMDO_180, DMDO_270, DMDO_0}) {
        SCOPED_TRACE(dw);
        ASSERT_TRUE(SetDeviceDisplayOrientation(dw));
        EXPECT_EQ(QueryOrientation(&dwOrientation), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(dwOrientation, dw);
    }
    EXPECT_FALSE(SetDeviceDisplayOrientation(3));  // not one orientation
    EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_0);

    SetDeviceDisplayTestAnswer(DISP_CHANGE_FAILED);
    EXPECT_EQ(QueryOrientation(&dwOrientation), DISP_CHANGE_FAILED);
    EXPECT_EQ(dwOrientation, 0xDEADu);  // nothing filled in
}

TEST_F(DeviceInfoTest, DisplayCallsCheckTheirArguments) {
    DEVMODEW mode{};
    mode.dmSize = 191;
    mode.dmFields = DM_DISPLAYORIENTATION;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
    mode.dmSize = 192;
    EXPECT_EQ(ChangeDisplaySettingsEx(u"DISPLAY2", &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);

    // Turning the display through the call itself.
    mode.dmDisplayOrientation = DMDO_270;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_270);
    mode.dmDisplayOrientation = 8;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
    EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_270);

    mode.dmFields = DM_DISPLAYQUERYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT;
    SetDeviceScreenSize(320, 240);
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_90 | DMDO_180 | DMDO_270);
    EXPECT_EQ(mode.dmPelsWidth, 320u);
    EXPECT_EQ(mode.dmPelsHeight, 240u);
}

TEST_F(DeviceInfoTest, SystemInformationHasDefaultsAndSetAnswers) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(42), 0);

    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = 276;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_CE);

    WCHAR szOem[260];
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, 260, szOem, 0));
    EXPECT_EQ(std::u16string(szOem), u"moxel linux");

    SetDeviceScreenSize(480, 640);
    SetDeviceOsVersion(6, 0, 42);
    SetDeviceOemInfo(u"Телефон");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwBuildNumber, 42u);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, 260, szOem, 0));
    EXPECT_EQ(std::u16string(szOem), u"Телефон");
}

TEST_F(DeviceInfoTest, SystemInformationRefusesShortBuffers) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = 275;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_FALSE(GetVersionExW(nullptr));

    WCHAR szOem[12] = {u'x'};
    // "moxel linux" needs 12 characters with its terminator: 24 bytes.
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 23, szOem, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(szOem[0], u'x');
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, 24, szOem, 0));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETOEMINFO, 260, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoW(9999, 260, szOem, 0));
}

} // namespace
