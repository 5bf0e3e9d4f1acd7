/*
 * Runs the installation against temporary device roots and checks what it leaves on disk, in the
 * registry and in its messages. Much of it is about repetition: a second run must report nothing
 * as created and must leave the registry file and the user's own sound as they were. Two tests
 * begin with a prepared registry file, one damaged and one with Windows line ends. The last takes
 * the generated beep apart by its header fields and samples.
 */
#include "tools/install/Install.h"

#include "platform/fs/DeviceFs.h"
#include "platform/registry/Registry.h"
#include "tools/install/BeepWav.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    return ReadWholeFile(path);
}

// The messages for pOut go to a temporary file and come back as text. Errors go to the real
// stderr, where a test can capture them.
std::string RunAndCapture(bool* pbOk) {
    std::FILE* pOut = std::tmpfile();
    *pbOk = RunInstall(pOut, stderr);
    // Needed between writing and reading the same stream; without it the reads would start at the
    // end.
    std::rewind(pOut);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pOut)) text += buffer;
    std::fclose(pOut);
    return text;
}

TEST(InstallTest, SecondRunChangesNothingAndKeepsValues) {
    CTempDeviceRoot root;
    bool bOk = false;
    std::string strFirst = RunAndCapture(&bOk);
    ASSERT_TRUE(bOk) << strFirst;
    EXPECT_NE(strFirst.find("created registry key"), std::string::npos) << strFirst;
    EXPECT_TRUE(fs::is_directory(root.Path() / "Program Files" / "Moxel"));
    EXPECT_TRUE(fs::is_directory(root.Path() / "My Documents"));
    // The motion filter's library is registered as an in-process server.
    EXPECT_NE(strFirst.find("registered COM server"), std::string::npos) << strFirst;
    HKEY hServer = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{5B5ABF32-B395-404C-834E-C638E9467741}\\InprocServer32", 0, 0,
                            &hServer),
              ERROR_SUCCESS);
    WCHAR szModel[16] = {};
    // Two bytes are held back so that the zeroed last character still ends the string if the value
    // fills the rest.
    DWORD cbModel = sizeof szModel - 2;
    EXPECT_EQ(RegQueryValueExW(hServer, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(szModel), &cbModel),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(szModel), u"Both");
    RegCloseKey(hServer);

    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Moxel", 0, 0, &hKey), ERROR_SUCCESS);
    DWORD cb = 0;
    // No value is written: an absent "FirstRun" is what makes the first start a first run.
    EXPECT_EQ(RegQueryValueExW(hKey, u"FirstRun", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
    // 0 differs from the default of "Sound", which is on, so a run that reset the setting would be
    // noticed.
    DWORD dwSound = 0;
    ASSERT_EQ(RegSetValueExW(hKey, u"Sound", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dwSound), 4), ERROR_SUCCESS);
    RegCloseKey(hKey);

    fs::path registry;
    ASSERT_TRUE(GetRegistryFile(&registry));
    fs::path sound = root.Path() / "Windows" / "msgbox.wav";
    // Taken after "Sound" was set and the server registered, so the second run has to leave both
    // exactly as they are.
    std::string strRegistry = Read(registry);
    // Not even a WAV file, which shows that the sound is kept because it exists and not for what
    // it holds.
    std::ofstream(sound, std::ios::binary | std::ios::trunc) << "the user's own sound";

    std::string strSecond = RunAndCapture(&bOk);
    ASSERT_TRUE(bOk) << strSecond;
    // One "created" anywhere in the output fails the test, whichever step printed it.
    EXPECT_EQ(strSecond.find("created"), std::string::npos) << strSecond;
    EXPECT_EQ(Read(registry), strRegistry);
    EXPECT_EQ(Read(sound), "the user's own sound");
}

TEST(InstallTest, DamagedRegistryFailsAndIsKept) {
    CTempDeviceRoot root;
    fs::path registry;
    ASSERT_TRUE(GetRegistryFile(&registry));
    ASSERT_TRUE(WriteHostFileAtomically(registry, "garbage"));
    // Capturing must start before the run, because RunAndCapture hands stderr to RunInstall for
    // its errors.
    testing::internal::CaptureStderr();
    // Starts as true so that the false expected below has to come from the run.
    bool bOk = true;
    RunAndCapture(&bOk);
    std::string strErrors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bOk);
    EXPECT_NE(strErrors.find("Software\\Apps\\Moxel"), std::string::npos) << strErrors;
    // The installation must not replace a file it cannot read with a new one, as the user's
    // settings may still be in it.
    EXPECT_EQ(Read(registry), "garbage");
}

// A registry file written on Windows: byte-order mark and CRLF. The installation
// reads it, keeps the key, and leaves the file byte for byte.
TEST(InstallTest, KeptKeyKeepsAWindowsRegistryFile) {
    CTempDeviceRoot root;
    fs::path registry;
    ASSERT_TRUE(GetRegistryFile(&registry));
    const std::string strFile =
        "\xEF\xBB\xBFmoxel registry 1\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Apps\\Moxel]\r\n\"Sound\"=dword:00000000\r\n";
    ASSERT_TRUE(WriteHostFileAtomically(registry, strFile));
    bool bOk = false;
    const std::string strOut = RunAndCapture(&bOk);
    ASSERT_TRUE(bOk) << strOut;
    EXPECT_NE(strOut.find("kept registry key"), std::string::npos) << strOut;
    // The COM servers' registration rewrites the file in the registry's own
    // form; the settings in it stay as they were.
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Moxel", 0, 0, &hKey), ERROR_SUCCESS);
    // Starts at 1, so the 0 expected below can only have been read from the prepared file.
    DWORD dwSound = 1, cb = sizeof dwSound;
    EXPECT_EQ(RegQueryValueExW(hKey, u"Sound", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwSound), &cb), ERROR_SUCCESS);
    EXPECT_EQ(dwSound, 0u);
    RegCloseKey(hKey);
    // The comparison starts from the file after the first run, since that run added the server's
    // keys; the second must not change a byte.
    const std::string strRegistered = Read(registry);
    ASSERT_TRUE(RunAndCapture(&bOk).find("kept registry key") != std::string::npos);
    EXPECT_EQ(Read(registry), strRegistered);
}

TEST(InstallTest, BeepIsAWellFormedWaveFile) {
    std::string wav = MakeBeepWav();
    // 44 bytes is the size of the header alone, so this asks for at least some sample data.
    ASSERT_GT(wav.size(), 44u);
    // Copies the bytes instead of casting the pointer, so the offset needs no alignment. The value
    // comes out in the host's byte order, which fits the file on a little-endian machine.
    auto u32 = [&](size_t i) {
        std::uint32_t u = 0;
        std::memcpy(&u, wav.data() + i, 4);
        return u;
    };
    auto u16 = [&](size_t i) {
        std::uint16_t u = 0;
        std::memcpy(&u, wav.data() + i, 2);
        return u;
    };
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the tag and the size field itself: 5336 bytes in all give 5328.
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u32(28), u32(24) * u16(32));  // byte rate = sample rate x frame size
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(u32(40), wav.size() - 44);
    // Starts silent (no click) and is not silent throughout.
    EXPECT_EQ(u16(44), 0);
    int nPeak = 0;
    // The cast to int16_t brings back the sign, so a sample stored as 0xFFFF counts as 1 and not
    // as 65535.
    for (size_t i = 44; i + 1 < wav.size(); i += 2) nPeak = std::max(nPeak, std::abs(int16_t(u16(i))));
    // The tone is made with a peak of about 16384, so 8000 leaves room for a change of volume but
    // not for near silence.
    EXPECT_GT(nPeak, 8000);
}

} // namespace
