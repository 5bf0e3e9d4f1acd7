/*
 * Checks the settings routines against a registry in a temporary device root, looking both at what
 * they return and at what ends up stored. The fixture writes and reads values through raw registry
 * calls, so the routines under test are not their own witness. ReadAtStart and WriteAtExit play
 * the part of the objects that own the settings, each with its starting value. The later tests
 * take single settings in turn: odd stored forms, the immediate write of "UseIE", and the turning
 * of the orientation flags with the display.
 */
#include "settings/Settings.h"

#include "platform/device/DeviceInfo.h"
#include "platform/fs/DeviceFs.h"
#include "platform/registry/Registry.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SettingsTest : public testing::Test {
protected:
    // g_bUseIE and g_bUseIELoaded are global and survive from test to test, so they are put back
    // to their initial values here.
    void SetUp() override {
        ASSERT_TRUE(GetRegistryFile(&m_File));
        g_bUseIE = true;
        g_bUseIELoaded = false;
    }
    // The orientation tests change the display through free functions outside the fixture, so that
    // has to be undone after each test.
    void TearDown() override { ResetDeviceInfo(); }

    // WriteSetting only opens the key and fails without it, so a test that wants stored values
    // calls this first.
    void CreateKey(LPCWSTR pszPath) {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, pszPath, 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    // Stores a type and length of the test's choice, which WriteSetting cannot do since it writes
    // REG_DWORD. The key must exist already.
    void SetRaw(LPCWSTR pszName, DWORD dwType, const std::vector<BYTE>& vData) {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, 0, &hKey), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(hKey, pszName, 0, dwType, vData.data(), static_cast<DWORD>(vData.size())),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
    }
    // The stored value as REG_DWORD, or -1 when it is absent or of another form.
    long long Stored(LPCWSTR pszName) {
        HKEY hKey = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, 0, &hKey) != ERROR_SUCCESS) return -1;
        DWORD dwValue = 0;
        DWORD dwType = 0;
        DWORD cb = 4;
        LONG nResult = RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cb);
        RegCloseKey(hKey);
        // Stricter than ReadSetting, which ignores the type and accepts fewer than 4 bytes.
        if (nResult != ERROR_SUCCESS || dwType != REG_DWORD || cb != 4) return -1;
        // The wider return type keeps a stored 0xFFFFFFFF (4294967295) apart from the -1 for
        // absent.
        return dwValue;
    }
    std::string FileText() {
        return ReadWholeFile(m_File);
    }

    CTempDeviceRoot m_Root;
    std::filesystem::path m_File;
};

// What every owner ends up with at start, each with its own starting value
// for "no key".
struct CStartValues {
    bool bFirstRun;
    bool bSound;
    bool bHistory;
    bool bMacro;
    bool bUseIE;
    BYTE nOrientation;
};

// Each value is set to its "no key" default before the read, because ReadBoolSetting leaves it
// untouched when the key cannot be opened.
CStartValues ReadAtStart() {
    CStartValues values{};
    values.bFirstRun = ReadFirstRunAndReset();
    values.bSound = true;
    ReadBoolSetting(s_pszSound, true, &values.bSound);
    // Two defaults meet here: false stays when there is no key, while the true passed below
    // applies when the key is there without the value.
    values.bHistory = false;
    ReadBoolSetting(s_pszHistory, true, &values.bHistory);
    values.bMacro = false;
    ReadBoolSetting(s_pszMacro, false, &values.bMacro);
    LoadUseIE();
    values.bUseIE = g_bUseIE;
    values.nOrientation = LoadOrientation(GetDisplayOrientation());
    return values;
}

// Exit writes of the owners that write at exit.
bool WriteAtExit(const CStartValues& values) {
    bool bAny = WriteBoolSetting(s_pszHistory, values.bHistory);
    // The write stands left of the ||, so it is made whatever the earlier one returned; the result
    // is true if at least one write succeeded.
    bAny = WriteBoolSetting(s_pszSound, values.bSound) || bAny;
    return WriteBoolSetting(s_pszMacro, values.bMacro) || bAny;
}

TEST_F(SettingsTest, WithoutTheKeyDefaultsHoldAndNothingIsWritten) {
    CreateKey(u"Software\\Apps\\Other");  // a registry, just not ours
    // The file is compared as a whole at the end, so a write under another name or key would show
    // too.
    std::string strBefore = FileText();
    CStartValues values = ReadAtStart();
    EXPECT_FALSE(values.bFirstRun);
    EXPECT_TRUE(values.bSound);
    EXPECT_FALSE(values.bHistory);
    EXPECT_FALSE(values.bMacro);
    EXPECT_TRUE(values.bUseIE);
    EXPECT_TRUE(g_bUseIELoaded);
    EXPECT_EQ(values.nOrientation, 0);
    EXPECT_FALSE(WriteAtExit(values));
    EXPECT_FALSE(StoreOrientation(4, DMDO_0));
    // SetUseIE returns nothing, so only the comparison of the file below can tell that its write
    // did not happen.
    SetUseIE(false);
    EXPECT_EQ(FileText(), strBefore);
}

TEST_F(SettingsTest, WithTheKeyAndNoValuesItIsAFirstRun) {
    CreateKey(s_pszSettingsKey);
    CStartValues values = ReadAtStart();
    EXPECT_TRUE(values.bFirstRun);
    EXPECT_EQ(Stored(s_pszFirstRun), 0) << FileText();
    EXPECT_TRUE(values.bSound);
    EXPECT_TRUE(values.bHistory);
    EXPECT_FALSE(values.bMacro);
    EXPECT_TRUE(values.bUseIE);
    EXPECT_EQ(Stored(s_pszUseIE), -1);  // reading does not write it
    EXPECT_FALSE(ReadFirstRunAndReset());  // the next start
}

TEST_F(SettingsTest, StoredValuesAreReadByTheirFirstFourBytes) {
    CreateKey(s_pszSettingsKey);
    // The bytes are read as a little-endian number: {0, 0, 0, 1} is 0x01000000, not 0, and so
    // true, though its low byte is 0.
    struct Case {
        const char* pszWhat;
        DWORD dwType;
        std::vector<BYTE> vData;
        bool bMacro;  // "Macro" reads false when absent, so a value that cannot be read shows as false
    } cases[] = {
        {"7 counts as true", REG_DWORD, {7, 0, 0, 0}, true},
        {"0 is false", REG_DWORD, {0, 0, 0, 0}, false},
        {"a high byte alone counts", REG_DWORD, {0, 0, 0, 1}, true},
        {"text \"A\" is 0x41", REG_SZ, {'A', 0, 0, 0}, true},
        {"four zero bytes of binary", REG_BINARY, {0, 0, 0, 0}, false},
        {"one byte fills the low byte", REG_BINARY, {1}, true},
        {"one zero byte reads as 0", REG_BINARY, {0}, false},
        {"no bytes reads as 0", REG_BINARY, {}, false},
        {"longer than four bytes cannot be read", REG_SZ, {'a', 0, 'b', 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        SetRaw(s_pszMacro, c.dwType, c.vData);
        // Starts as the opposite of the expected value, so the check passes only if
        // ReadBoolSetting really set it.
        bool bMacro = !c.bMacro;
        ASSERT_TRUE(ReadBoolSetting(s_pszMacro, false, &bMacro));
        EXPECT_EQ(bMacro, c.bMacro);
    }
    SetRaw(s_pszFirstRun, REG_DWORD, {7, 0, 0, 0});
    EXPECT_TRUE(ReadFirstRunAndReset());
    EXPECT_EQ(Stored(s_pszFirstRun), 0);
}

TEST_F(SettingsTest, UseIEIsWrittenAtOnceWhenSet) {
    CreateKey(s_pszSettingsKey);
    SetUseIE(false);
    EXPECT_EQ(Stored(s_pszUseIE), 0);
    // Puts the globals back as at program start, so the false that follows can only come from the
    // registry; an absent value would give true.
    g_bUseIE = true;
    g_bUseIELoaded = false;
    LoadUseIE();
    EXPECT_FALSE(g_bUseIE);
    EXPECT_TRUE(g_bUseIELoaded);
    SetUseIE(true);
    EXPECT_EQ(Stored(s_pszUseIE), 1);
}

TEST_F(SettingsTest, OrientationIsStoredRelativeToTheUnturnedDisplay) {
    CreateKey(s_pszSettingsKey);
    ASSERT_TRUE(SetDeviceDisplayOrientation(DMDO_90));
    // Flags 4 at DMDO_90 are stored as 4 xor 5 = 1, and reading at the same turn gives 1 xor 5 = 4
    // again. At DMDO_270 the same stored 1 becomes 1 xor 6 = 7.
    ASSERT_TRUE(StoreOrientation(4, GetDisplayOrientation()));
    EXPECT_EQ(Stored(s_pszOrientation), 1);
    EXPECT_EQ(LoadOrientation(GetDisplayOrientation()), 4);
    ASSERT_TRUE(SetDeviceDisplayOrientation(DMDO_270));
    EXPECT_EQ(LoadOrientation(GetDisplayOrientation()), 7);

    struct Case {
        DWORD dwDisplay;
        DWORD dwStored;
        BYTE nFlags;
    } cases[] = {
        {DMDO_0, 3, 3},
        {DMDO_180, 6, 6},
        {DMDO_0, 0x104, 4},  // only the low 8 bits count
        {DMDO_90, 0, 5},     // nothing stored yet still turns with the display
        {DMDO_270, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "display " << c.dwDisplay << " stored " << c.dwStored);
        ASSERT_TRUE(SetDeviceDisplayOrientation(c.dwDisplay));
        // WriteSetting bypasses CombineOrientation, which is how 0x104 gets into the registry with
        // its high bits intact.
        ASSERT_TRUE(WriteSetting(s_pszOrientation, c.dwStored));
        EXPECT_EQ(LoadOrientation(GetDisplayOrientation()), c.nFlags);
        // And back: storing those flags on that display gives the stored value.
        ASSERT_TRUE(StoreOrientation(c.nFlags, GetDisplayOrientation()));
        // The way back masks as well: 0x104 loads as 4 and is stored again as 4, hence the mask on
        // the expected value.
        EXPECT_EQ(Stored(s_pszOrientation), static_cast<long long>(c.dwStored & 0xFF));
    }
}

TEST_F(SettingsTest, AFailedDisplayQueryCountsAsUnturned) {
    // The display is turned first, so DMDO_0 below must come from the failed query and not from an
    // unturned display.
    ASSERT_TRUE(SetDeviceDisplayOrientation(DMDO_90));
    SetDeviceDisplayTestAnswer(DISP_CHANGE_FAILED);
    EXPECT_EQ(GetDisplayOrientation(), DMDO_0);
}

} // namespace
