// PlaySoundW: recorded, and handed to the installed player.

#include "platform/device/Sound.h"

#include "base/Errors.h"
#include "platform/fs/DeviceFs.h"
#include "platform/kernel/Kernel.h"

#include <deque>
#include <mutex>

namespace {

constexpr std::size_t s_nKeptCalls = 256;  // enough for any test; a long run does not grow

struct CSoundState {
    std::mutex m_mutex;
    std::deque<CPlayedSound> m_Played;
    SoundPlayer m_Player;
};

// Never destroyed: the recognition worker may still play a sound while the
// program's global objects go away.
CSoundState& State() {
    static CSoundState* s_pState = new CSoundState;
    return *s_pState;
}

} // namespace

BOOL PlaySoundW(LPCWSTR pszSound, HMODULE /*hModule*/, DWORD fdwSound) {
    // This comes before anything reads pszSound as text: here it points to sound data, and
    // building a string from it would run on to some chance terminator. Such a call is therefore
    // not recorded either.
    if (fdwSound & SND_MEMORY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    CPlayedSound sound{pszSound != nullptr ? std::u16string(pszSound) : std::u16string(), fdwSound};
    std::filesystem::path hostFile;
    bool bIsFile = pszSound != nullptr && (fdwSound & SND_FILENAME) != 0;
    // A failure to resolve is only noted here and reported after the call is recorded, so refused
    // files still appear in the record.
    bool bResolved = bIsFile && DevicePathToHost(std::u16string_view(sound.m_strSound), &hostFile);
    SoundPlayer player;
    {
        CSoundState& state = State();
        std::lock_guard<std::mutex> guard(state.m_mutex);
        state.m_Played.push_back(sound);
        if (state.m_Played.size() > s_nKeptCalls) state.m_Played.pop_front();
        // The player is copied out to run after the lock is released. The mutex is not recursive,
        // so a player that calls back into this code would otherwise deadlock.
        player = state.m_Player;
    }
    if (bIsFile) {
        std::error_code error;
        // The overload with an error code reports failure as false instead of throwing. A folder
        // fails the check too.
        if (!bResolved || !std::filesystem::is_regular_file(hostFile, error)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    if (!player) return TRUE;
    // A player's refusal sets no last error here.
    return player(sound, hostFile) ? TRUE : FALSE;
}

void SetSoundPlayer(SoundPlayer player) {
    CSoundState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_Player = std::move(player);
}

std::vector<CPlayedSound> GetPlayedSounds() {
    CSoundState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    return std::vector<CPlayedSound>(state.m_Played.begin(), state.m_Played.end());
}

void ClearPlayedSounds() {
    CSoundState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    state.m_Played.clear();
}
