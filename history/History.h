#pragma once
// CHistory: the store of the last scan results and its file,
// "Program Files\Moxel\history.dat" on the device.
//
// One object, g_History, lives for the whole run. Construction loads the
// "History" setting and every complete record of the file, destruction writes
// the setting back; Add stores a copy of
// each new result unless history is off or the result repeats the newest entry
// within four minutes; every change rewrites the whole file, by replacing it, so a
// failed save leaves the previous file as it was. A file that is there but cannot
// be read (not a regular file, no permission, too large) is reported on standard
// error and never replaced: the run's scans then stay in memory only.
//
// Add runs on the recognition worker; CopyEntries, ReplaceEntries, the toggle of
// m_bEnabled, construction and destruction on the user-interface thread. The
// store takes no lock: recognition is paused while the history dialog works on it.

#include "content/TaggedData.h"

#include <filesystem>

class CHistory {
public:
    // Most entries kept; the oldest go first.
    static constexpr std::size_t kMaxEntries = 30;

    CHistory();
    ~CHistory();
    CHistory(const CHistory&) = delete;
    CHistory& operator=(const CHistory&) = delete;

    // Stores a copy of pItem; true when one was stored. The caller keeps pItem.
    bool Add(const CTaggedData* pItem);
    // Appends a copy of every entry, oldest first, to the empty list Dst.
    void CopyEntries(CTaggedDataList& Dst) const;
    // Replaces the entries by copies of items, in their order, and saves.
    void ReplaceEntries(const CTaggedDataList& items);
    // Rewrites the file from the entries.
    void Save();

    // The host path of the history file.
    static std::filesystem::path GetFilePath();

    bool m_bEnabled = false;
    CTaggedDataList m_Entries;

private:
    void Load();

    // The file could not be read and is left alone: Save writes nothing.
    bool m_bFileKept = false;
};

// The application's store, one of the program's global objects.
extern CHistory g_History;
