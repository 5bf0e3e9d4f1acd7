/*
 * Checks the device's display, metric, text and version answers against values set through the
 * SetDevice functions. Those values outlive a single test, so the fixture resets them after each
 * one. Most checks fill a structure or buffer with a marker, make the call and compare, which
 * exposes a missing answer as well as a stray write. Refusals are tested for leaving both the
 * caller's memory and the device's orientation as they were.
 */
#include "platform/device/DeviceInfo.h"

#include "base/Errors.h"
#include "platform/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class DeviceInfoTest : public testing::Test {
protected:
    void TearDown() override { ResetDeviceInfo(); }
};

// A mode whose every field holds a value no answer gives, so that a field
// written without being asked for shows.
DEVMODEW MarkedMode(DWORD dwFields) {
    DEVMODEW mode;
    // The fill comes first because the size and the field mask, which the call reads, must
    // overwrite it.
    std::memset(&mode, 0xA5, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmFields = dwFields;
    return mode;
}

// Four marker bytes read as one DWORD, the same in either byte order.
constexpr DWORD s_dwMarked = 0xA5A5A5A5;

TEST_F(DeviceInfoTest, AQueryFillsExactlyTheFieldsAskedFor) {
    // Both settings differ from the defaults of DMDO_0 and 240 by 320, so an answer taken from the
    // defaults would fail.
    SetDeviceDisplayOrientation(DMDO_90);
    SetDeviceScreenSize(320, 240);
    struct Case {
        const char* pszName;
        DWORD dwFields;
        DWORD dwOrientation, dwWidth, dwHeight, dwBits;  // s_dwMarked: left alone
    };
    // The supported orientations come back as a mask in dmDisplayOrientation, the same field that
    // holds the current orientation in the first case.
    const Case cases[] = {
        {"the orientation, as the settings ask", DM_DISPLAYORIENTATION, DMDO_90, s_dwMarked, s_dwMarked, s_dwMarked},
        {"the orientations supported", DM_DISPLAYQUERYORIENTATION, DMDO_90 | DMDO_180 | DMDO_270, s_dwMarked,
         s_dwMarked, s_dwMarked},
        {"the size", DM_PELSWIDTH | DM_PELSHEIGHT, s_dwMarked, 320, 240, s_dwMarked},
        {"the colour depth of the RGB565 screen", DM_BITSPERPEL, s_dwMarked, s_dwMarked, s_dwMarked, 16},
        {"nothing", 0, s_dwMarked, s_dwMarked, s_dwMarked, s_dwMarked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        DEVMODEW mode = MarkedMode(c.dwFields);
        DEVMODEW before = mode;
        // CDS_TEST makes this a query; with flags of 0 the same call would turn the display.
        ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(mode.dmDisplayOrientation, c.dwOrientation);
        EXPECT_EQ(mode.dmPelsWidth, c.dwWidth);
        EXPECT_EQ(mode.dmPelsHeight, c.dwHeight);
        EXPECT_EQ(mode.dmBitsPerPel, c.dwBits);
        // Everything before the answered fields is the caller's and stays.
        EXPECT_EQ(std::memcmp(&mode, &before, offsetof(DEVMODEW, dmBitsPerPel)), 0);
        // A query never turns the display.
        EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_90);
    }
}

TEST_F(DeviceInfoTest, ARefusedOrFailedCallChangesNothing) {
    // No case below asks for DMDO_270, so a refused call that still took effect would show in the
    // orientation.
    SetDeviceDisplayOrientation(DMDO_270);
    struct Case {
        const char* pszName;
        LPCWSTR pszDevice;
        WORD dmSize;
        DWORD dwFields;
        DWORD dwOrientation;  // asked for when not querying
        DWORD dwFlags;
        LONG nTestAnswer;
        LONG nExpected;
    };
    // Each case has one thing wrong. The failing query asks for two fields, so that an answer
    // written before the failure is noticed would show.
    const Case cases[] = {
        {"a mode shorter than the device's", nullptr, sizeof(DEVMODEW) - 1, DM_DISPLAYORIENTATION, DMDO_0, CDS_TEST,
         DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADPARAM},
        {"a second display", u"DISPLAY2", sizeof(DEVMODEW), DM_DISPLAYORIENTATION, DMDO_0, CDS_TEST,
         DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADPARAM},
        {"the device failing the query", nullptr, sizeof(DEVMODEW), DM_DISPLAYORIENTATION | DM_PELSWIDTH, DMDO_0,
         CDS_TEST, DISP_CHANGE_FAILED, DISP_CHANGE_FAILED},
        {"a turn that is no orientation", nullptr, sizeof(DEVMODEW), DM_DISPLAYORIENTATION, 3, 0,
         DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADMODE},
        {"a turn to a mask of orientations", nullptr, sizeof(DEVMODEW), DM_DISPLAYORIENTATION, DMDO_90 | DMDO_180, 0,
         DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADMODE},
        {"a turn on a short mode", nullptr, sizeof(DEVMODEW) - 1, DM_DISPLAYORIENTATION, DMDO_90, 0,
         DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Only the failing query sets a failure here. In the other cases the device would succeed,
        // so the refusal must come from the arguments.
        SetDeviceDisplayTestAnswer(c.nTestAnswer);
        DEVMODEW mode = MarkedMode(c.dwFields);
        mode.dmSize = c.dmSize;
        // A query keeps the marker in this field, so an orientation written by a refused query is
        // visible.
        if (!(c.dwFlags & CDS_TEST)) mode.dmDisplayOrientation = c.dwOrientation;
        // Taken once every input is in place, so the later comparison can cover the whole
        // structure.
        DEVMODEW before = mode;
        EXPECT_EQ(ChangeDisplaySettingsEx(c.pszDevice, &mode, nullptr, c.dwFlags, nullptr), c.nExpected);
        EXPECT_EQ(std::memcmp(&mode, &before, sizeof mode), 0);
        EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_270);
        SetDeviceDisplayTestAnswer(DISP_CHANGE_SUCCESSFUL);
    }
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, nullptr, nullptr, CDS_TEST, nullptr), DISP_CHANGE_BADPARAM);
    // The direct setter refuses a mask of two orientations as well, and keeps the old one.
    EXPECT_FALSE(SetDeviceDisplayOrientation(DMDO_90 | DMDO_270));
    EXPECT_EQ(GetDeviceDisplayOrientation(), DMDO_270);
}

TEST_F(DeviceInfoTest, ATurnIsWhatTheNextQueryAnswers) {
    // DMDO_0 comes last because it is the default: placed first, a turn that did nothing would
    // pass.
    for (DWORD dw : {DMDO_90, DMDO_180, DMDO_270, DMDO_0}) {
        SCOPED_TRACE(dw);
        DEVMODEW turn = MarkedMode(DM_DISPLAYORIENTATION);
        turn.dmDisplayOrientation = dw;
        ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &turn, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
        // A fresh marked structure, so the orientation read back must come from the query and not
        // from the turn's own input.
        DEVMODEW query = MarkedMode(DM_DISPLAYORIENTATION);
        ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &query, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(query.dmDisplayOrientation, dw);
        // Turning does not swap the screen size: whoever turns it sets both.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    }
}

// The text answers count their buffer in bytes, terminator included, so a
// text of n UTF-16 units needs 2n + 2: a count in characters or in UTF-8
// bytes would write past the caller's buffer or cut the text short.
TEST_F(DeviceInfoTest, TextAnswersFitTheirBufferInBytesOrAreRefused) {
    SetDeviceOemInfo(u"Телефон Ж");
    struct Case {
        const char* pszName;
        UINT uAction;
        const char16_t* pszText;
    };
    const Case cases[] = {
        {"the OEM text", SPI_GETOEMINFO, u"Телефон Ж"},
        {"the platform type", SPI_GETPLATFORMTYPE, u"SmartPhone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The OEM text has 9 units, so (9 + 1) * 2 = 20 bytes are needed. A count of 19 must be
        // refused, and with 20 the first untouched element is sz[10]. The Cyrillic letters make a
        // count in UTF-8 bytes come out different.
        const UINT cbNeeded = static_cast<UINT>((std::char_traits<char16_t>::length(c.pszText) + 1) * sizeof(WCHAR));
        WCHAR sz[64];
        std::fill(std::begin(sz), std::end(sz), u'x');
        // Cleared so that the code read below cannot be left over from an earlier call.
        SetLastError(0);
        EXPECT_FALSE(SystemParametersInfoW(c.uAction, cbNeeded - 1, sz, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(sz[0], u'x');
        ASSERT_TRUE(SystemParametersInfoW(c.uAction, cbNeeded, sz, 0));
        EXPECT_TRUE(std::u16string(sz) == c.pszText);
        EXPECT_EQ(sz[cbNeeded / sizeof(WCHAR)], u'x');  // nothing written past the count
        // The count is large enough here, so only the null buffer can cause the refusal, and it
        // has an error code of its own.
        EXPECT_FALSE(SystemParametersInfoW(c.uAction, cbNeeded, nullptr, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    WCHAR sz[16];
    EXPECT_FALSE(SystemParametersInfoW(9999, sizeof sz, sz, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(DeviceInfoTest, AVersionQueryChecksTheSizeItIsGiven) {
    OSVERSIONINFOW info;
    std::memset(&info, 0xA5, sizeof info);
    info.dwOSVersionInfoSize = sizeof info - 1;
    // Copied after the short size is set, so the comparison shows that a refused call leaves even
    // that field alone.
    OSVERSIONINFOW before = info;
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_FALSE(GetVersionExW(nullptr));

    // The marker bytes are still in the structure, so the empty service pack text below has to be
    // written by the call.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_CE);
    EXPECT_EQ(info.szCSDVersion[0], u'\0');  // no service pack: an empty text, not the caller's bytes
}

// Tests of the callers set answers and rely on the reset to leave nothing
// behind for the next test.
TEST_F(DeviceInfoTest, AResetBringsBackEveryDefault) {
    // Each value differs from its default; one that matched would hide a setting the reset
    // forgets.
    SetDeviceDisplayOrientation(DMDO_180);
    SetDeviceDisplayTestAnswer(DISP_CHANGE_FAILED);
    SetDeviceScreenSize(480, 640);
    SetDeviceOsVersion(6, 0, 42);
    SetDeviceOemInfo(u"Телефон");
    ResetDeviceInfo();

    DEVMODEW mode = MarkedMode(DM_DISPLAYORIENTATION | DM_PELSWIDTH | DM_PELSHEIGHT);
    // Success also shows that the failing test answer was reset, since it would have made this
    // query fail.
    ASSERT_EQ(ChangeDisplaySettingsEx(nullptr, &mode, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(mode.dmDisplayOrientation, DMDO_0);
    EXPECT_EQ(mode.dmPelsWidth, 240u);
    EXPECT_EQ(mode.dmPelsHeight, 320u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(42), 0);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 1700u);
    WCHAR szOem[32];
    // The size is in bytes, so sizeof is passed and not the 32 elements.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETOEMINFO, sizeof szOem, szOem, 0));
    EXPECT_TRUE(std::u16string(szOem) == u"moxel linux");
}

}  // namespace
