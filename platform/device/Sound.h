#pragma once
// Sound playback. Every call is recorded, so that a test can read which
// sounds were played, and handed to the installed player (the desktop
// presenter plays it; without a player nothing is heard). Safe from any thread.

#include "base/Types.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_MEMORY = 0x0004;
constexpr DWORD SND_LOOP = 0x0008;
constexpr DWORD SND_NOSTOP = 0x0010;
constexpr DWORD SND_NOWAIT = 0x2000;
constexpr DWORD SND_ALIAS = 0x10000;
constexpr DWORD SND_FILENAME = 0x20000;

// With SND_FILENAME, pszSound is a device path ("Windows\msgbox.wav"). A null
// pszSound stops the sound. Without a player: TRUE when the file exists (for
// SND_FILENAME) or for the other forms; with a player, its answer. In-memory
// sounds (SND_MEMORY) are refused.
BOOL PlaySoundW(LPCWSTR pszSound, HMODULE hModule, DWORD fdwSound);

struct CPlayedSound {
    std::u16string m_strSound;  // empty for a stop
    DWORD m_dwFlags;
};

// The player gets the call and, for a device file, its host path (empty
// otherwise). It is called outside every lock and should not block for long:
// asynchronous sounds must play on the player's own thread.
using SoundPlayer = std::function<bool(const CPlayedSound& sound, const std::filesystem::path& hostFile)>;
void SetSoundPlayer(SoundPlayer player);

// The calls since the last ClearPlayedSounds, oldest first; only the newest
// 256 are kept.
std::vector<CPlayedSound> GetPlayedSounds();
void ClearPlayedSounds();
