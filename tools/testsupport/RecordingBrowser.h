#pragma once
// A stand-in for a browser in tests: a small program, written into a folder of
// the test's, that notes every address it is started with, one line per start,
// so a test can see what the scanner opened without anything opening. Named
// "xdg-open" in a folder put first on PATH, it stands for the desktop's default
// handler; given as MOXEL_BROWSER, for the built-in browser.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class CRecordingBrowser {
public:
    CRecordingBrowser(const std::filesystem::path& folder, const std::string& strName);

    const std::filesystem::path& Program() const { return m_program; }
    // One entry per start: the address, or "<N arguments>" for a start with
    // anything but exactly one argument.
    std::vector<std::string> Opened() const;
    // Waits, bounded, until nCount starts have been noted.
    bool WaitForOpened(std::size_t nCount) const;

private:
    std::filesystem::path m_program;
    std::filesystem::path m_log;
};
