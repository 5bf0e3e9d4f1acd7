#pragma once
// What a careless user, a full disk or another program leave where a small
// regular file belongs, made for real by a test; and ways to run code or a
// program against them with a bounded wait, so that a reader that blocks (a FIFO
// with no writer) fails the test instead of hanging it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class EFileKind {
    Missing,     // nothing of that name
    Folder,      // an empty folder
    Fifo,        // a FIFO that no one writes
    DeviceLink,  // a symbolic link to /dev/zero, which never ends
    LinkLoop,    // a symbolic link to itself
    Unreadable,  // a regular file without read permission
    Huge,        // a sparse regular file of kHugeFileBytes
};

// A gigabyte: far beyond every reader's cap, and free on disk as a sparse file.
constexpr std::uintmax_t kHugeFileBytes = std::uintmax_t{1} << 30;

// "missing", "folder", "FIFO", ... for SCOPED_TRACE.
const char* FileKindName(EFileKind eKind);

// Makes that kind of file at path, whose folder exists; an unreadable file holds
// strContents. False when it could not be made.
bool MakeFileOfKind(EFileKind eKind, const std::filesystem::path& path, const std::string& strContents = "contents");

// Runs fn in a child process and gives its result in *pnResult. The child may not
// read a file that its permissions forbid even when the tests run as root (root's
// capabilities to override permissions are dropped). False when the child did
// not end within nLimitMs (it is killed) or ended without a result.
bool RunInChild(const std::function<int()>& fn, int* pnResult, int nLimitMs = 10000);

struct CProgramRun {
    std::vector<std::string> m_vArgs;                                // the program first
    std::vector<std::pair<std::string, std::string>> m_vEnvironment;  // set on top of ours
    std::string m_strStdin = "/dev/null";                              // a file for standard input
    int m_nLimitMs = 60000;
    bool m_bMergeOutput = false;  // standard error into m_strOut, in the order written
};

struct CProgramOutcome {
    int m_nExit = -1;  // -1 when it did not exit by itself
    bool m_bTimedOut = false;
    std::string m_strOut;
    std::string m_strErr;
    long long m_nMilliseconds = 0;
};

// Runs the program as RunInChild runs code, its output collected in files of
// dirScratch; killed after m_nLimitMs.
CProgramOutcome RunProgram(const CProgramRun& run, const std::filesystem::path& dirScratch);
