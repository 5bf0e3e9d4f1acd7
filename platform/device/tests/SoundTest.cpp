#include "platform/device/Sound.h"

#include "base/Errors.h"
#include "platform/fs/DeviceFs.h"
#include "platform/kernel/Kernel.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

namespace {

constexpr DWORD s_dwFileFlags = SND_FILENAME | SND_NOWAIT | SND_ASYNC;

// The device root is a folder inside the test's own, so that a file just
// outside the device ("..\outside.wav") exists and is refused only because
// the path leaves the device.
class SoundTest : public testing::Test {
protected:
    void SetUp() override {
        ClearPlayedSounds();
        m_pathDevice = m_Root.MakeFolder("device");
        ::setenv("MOXEL_DEVICE_ROOT", m_pathDevice.c_str(), 1);
        std::filesystem::create_directories(m_pathDevice / "Windows");
        std::ofstream(m_pathDevice / "Windows" / "msgbox.wav") << "RIFF";
        std::ofstream(m_Root.Path() / "outside.wav") << "RIFF";
    }
    void TearDown() override {
        SetSoundPlayer(nullptr);
        ClearPlayedSounds();
    }

    CTempDeviceRoot m_Root;
    std::filesystem::path m_pathDevice;
};

TEST_F(SoundTest, EachFormReachesThePlayerOrIsRefused) {
    struct Case {
        const char* pszName;
        const char16_t* pszSound;  // null: stop
        DWORD dwFlags;
        bool bPlayer;              // a player is installed
        bool bPlayerAnswer;
        BOOL bExpected;
        DWORD dwError;             // the last error a refusal leaves
        const char* pszHeard;      // host file the player got, below the device root; "" none; null: not called
    };
    const Case cases[] = {
        {"a device file plays", u"Windows\\msgbox.wav", s_dwFileFlags, true, true, TRUE, 0, "Windows/msgbox.wav"},
        {"a leading backslash names the same file", u"\\Windows\\msgbox.wav", s_dwFileFlags, true, true, TRUE, 0,
         "Windows/msgbox.wav"},
        {"the player's refusal is the answer", u"Windows\\msgbox.wav", s_dwFileFlags, true, false, FALSE, 0,
         "Windows/msgbox.wav"},
        {"without a player a file that exists is fine", u"Windows\\msgbox.wav", s_dwFileFlags, false, false, TRUE, 0,
         nullptr},
        {"a missing file", u"Windows\\missing.wav", s_dwFileFlags, true, true, FALSE, ERROR_FILE_NOT_FOUND, nullptr},
        {"a missing file without a player", u"Windows\\missing.wav", s_dwFileFlags, false, false, FALSE,
         ERROR_FILE_NOT_FOUND, nullptr},
        {"a path out of the device", u"..\\outside.wav", s_dwFileFlags, true, true, FALSE, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"a folder is no sound", u"Windows", s_dwFileFlags, true, true, FALSE, ERROR_FILE_NOT_FOUND, nullptr},
        {"an alias goes to the player without a file", u"SystemAsterisk", SND_ALIAS | SND_ASYNC, true, true, TRUE, 0,
         ""},
        {"a stop goes to the player", nullptr, 0, true, true, TRUE, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::optional<std::filesystem::path> heard;
        if (c.bPlayer)
            SetSoundPlayer([&](const CPlayedSound& sound, const std::filesystem::path& hostFile) {
                EXPECT_EQ(sound.m_dwFlags, c.dwFlags);
                heard = hostFile;
                return c.bPlayerAnswer;
            });
        else
            SetSoundPlayer(nullptr);
        SetLastError(0);
        EXPECT_EQ(PlaySoundW(c.pszSound, nullptr, c.dwFlags), c.bExpected);
        if (!c.bExpected && c.dwError) {
            EXPECT_EQ(GetLastError(), c.dwError);
        }
        if (!c.pszHeard) {
            EXPECT_FALSE(heard.has_value());
        } else {
            EXPECT_EQ(heard, *c.pszHeard ? m_pathDevice / c.pszHeard : std::filesystem::path());
        }
        // Every attempt is recorded as it was asked for, the refused ones too:
        // the attempt is what a test of the caller looks for.
        std::vector<CPlayedSound> vPlayed = GetPlayedSounds();
        ASSERT_FALSE(vPlayed.empty());
        EXPECT_TRUE(vPlayed.back().m_strSound == (c.pszSound ? std::u16string(c.pszSound) : std::u16string()));
        EXPECT_EQ(vPlayed.back().m_dwFlags, c.dwFlags);
    }
}

TEST_F(SoundTest, InMemorySoundsAreRefusedUnrecordedAndUnheard) {
    bool bHeard = false;
    SetSoundPlayer([&](const CPlayedSound&, const std::filesystem::path&) { return bHeard = true; });
    static const char s_Wave[] = "RIFF";
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<LPCWSTR>(s_Wave), nullptr, SND_MEMORY | SND_ASYNC));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(bHeard);
    EXPECT_TRUE(GetPlayedSounds().empty());
}

TEST_F(SoundTest, RecordKeepsOnlyTheNewestCalls) {
    constexpr int kCalls = 300;
    for (int i = 0; i < kCalls; ++i)
        PlaySoundW(std::u16string(1, char16_t(u'a' + i % 26)).c_str(), nullptr, SND_ALIAS);
    std::vector<CPlayedSound> vPlayed = GetPlayedSounds();
    ASSERT_EQ(vPlayed.size(), 256u);
    // The oldest calls went, in order: the first kept is call 44.
    EXPECT_EQ(vPlayed.front().m_strSound, std::u16string(1, char16_t(u'a' + (kCalls - 256) % 26)));
    EXPECT_EQ(vPlayed.back().m_strSound, std::u16string(1, char16_t(u'a' + (kCalls - 1) % 26)));
}

// The player is called outside every lock: one that reads the record or plays
// again (as a player that chains sounds would) must not deadlock.
TEST_F(SoundTest, ThePlayerMayCallBackIn) {
    SetSoundPlayer([](const CPlayedSound& sound, const std::filesystem::path&) {
        GetPlayedSounds();
        if (!sound.m_strSound.empty()) PlaySoundW(nullptr, nullptr, 0);
        return true;
    });
    auto pDone = std::make_shared<std::promise<BOOL>>();
    std::future<BOOL> done = pDone->get_future();
    // A deadlocked call must not hang the suite: it is left behind on its own thread.
    std::thread([pDone] { pDone->set_value(PlaySoundW(u"Windows\\msgbox.wav", nullptr, s_dwFileFlags)); }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the player deadlocked";
    EXPECT_TRUE(done.get());
    EXPECT_EQ(GetPlayedSounds().size(), 2u);  // the sound and the stop the player asked for
}

}  // namespace
