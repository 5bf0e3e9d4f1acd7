#include "platform/device/Sound.h"

#include "platform/fs/DeviceFs.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD s_dwSuccessFlags = SND_FILENAME | SND_NOWAIT | SND_ASYNC;

class SoundTest : public testing::Test {
protected:
    void SetUp() override { ClearPlayedSounds(); }
    void TearDown() override {
        SetSoundPlayer(nullptr);
        ClearPlayedSounds();
    }
    CTempDeviceRoot m_Root;
};

TEST_F(SoundTest, CallsAreRecordedAndHandedToThePlayer) {
    ASSERT_TRUE(WriteDeviceFileAtomically(u"Windows\\msgbox.wav", "RIFF"));
    EXPECT_EQ(s_dwSuccessFlags, 0x22001u);
    EXPECT_TRUE(PlaySoundW(u"Windows\\msgbox.wav", nullptr, s_dwSuccessFlags));  // no player: heard by nobody

    std::vector<std::filesystem::path> vHeard;
    SetSoundPlayer([&](const CPlayedSound&, const std::filesystem::path& hostFile) {
        vHeard.push_back(hostFile);
        return true;
    });
    EXPECT_TRUE(PlaySoundW(u"\\Windows\\msgbox.wav", nullptr, s_dwSuccessFlags));
    EXPECT_FALSE(PlaySoundW(u"Windows\\missing.wav", nullptr, s_dwSuccessFlags));
    EXPECT_FALSE(PlaySoundW(u"..\\outside.wav", nullptr, s_dwSuccessFlags));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));

    ASSERT_EQ(vHeard.size(), 2u);  // the found file and the stop
    EXPECT_EQ(vHeard[0], m_Root.Path() / "Windows" / "msgbox.wav");
    EXPECT_TRUE(vHeard[1].empty());

    std::vector<CPlayedSound> vPlayed = GetPlayedSounds();
    ASSERT_EQ(vPlayed.size(), 5u);  // the failed ones too: the attempt is what a test looks for
    EXPECT_EQ(vPlayed[0].m_strSound, u"Windows\\msgbox.wav");
    EXPECT_EQ(vPlayed[0].m_dwFlags, s_dwSuccessFlags);
    EXPECT_EQ(vPlayed[2].m_strSound, u"Windows\\missing.wav");
    EXPECT_TRUE(vPlayed[4].m_strSound.empty());
}

TEST_F(SoundTest, RecordKeepsOnlyTheNewestCalls) {
    for (int i = 0; i < 300; ++i) PlaySoundW(std::u16string(1, char16_t(u'a' + i % 26)).c_str(), nullptr, SND_ALIAS);
    std::vector<CPlayedSound> vPlayed = GetPlayedSounds();
    ASSERT_EQ(vPlayed.size(), 256u);
    EXPECT_EQ(vPlayed.back().m_strSound, std::u16string(1, char16_t(u'a' + 299 % 26)));
    EXPECT_FALSE(PlaySoundW(u"x", nullptr, SND_MEMORY));
}

} // namespace
