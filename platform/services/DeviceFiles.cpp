/*
 * Stores text below the device root, either as a new numbered file or at the end of a log. Both
 * writers first create the folder, then map the device path to a host path, then push the bytes
 * through WriteAll; they report every failure as false. A failed numbered write removes its file,
 * while a failed append leaves whatever was already written.
 */
#include "platform/services/DeviceFiles.h"

#include "platform/fs/DeviceFs.h"
#include "base/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// Most numbered files a folder takes before a write gives up.
constexpr int kMaxNumberedFiles = 100000;

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take fewer bytes than offered, so the loop drops the accepted part and offers
        // the rest.
        const ssize_t nWritten = ::write(fd, data.data(), data.size());
        // A signal that interrupts before any byte was written is no failure.
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(nWritten));
    }
    return true;
}

// The device path's parent folder.
std::u16string_view ParentOf(std::u16string_view strPath) {
    // "\Services\CallLog.txt" gives "\Services"; a path without a backslash gives an empty view.
    const std::size_t nSlash = strPath.find_last_of(u"\\");
    return nSlash == std::u16string_view::npos ? std::u16string_view() : strPath.substr(0, nSlash);
}

}  // namespace

bool WriteNumberedDeviceFile(std::u16string_view strFolder, std::string_view strSuffix, std::string_view data) {
    std::filesystem::path folder;
    if (!CreateDeviceFolder(strFolder) || !DevicePathToHost(strFolder, &folder)) return false;
    for (int n = 1; n <= kMaxNumberedFiles; ++n) {
        const std::filesystem::path path = folder / (std::to_string(n) + std::string(strSuffix));
        // O_EXCL makes the test for a free name and its creation one step, so two writers cannot
        // both get number n.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name leads to the next number; other errors would repeat for each one.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        const bool bWritten = WriteAll(fd, data) && ::fsync(fd) == 0;
        // close comes first in the condition so that the descriptor is released even after a
        // failed write.
        if (::close(fd) != 0 || !bWritten) {
            ::unlink(path.c_str());
            return false;
        }
        return true;
    }
    return false;
}

bool AppendDeviceFile(std::u16string_view strPath, std::string_view data) {
    std::filesystem::path path;
    if (!CreateDeviceFolder(ParentOf(strPath)) || !DevicePathToHost(strPath, &path)) return false;
    // O_APPEND puts each write at the current end of the file, even when another process appends
    // too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool bWritten = WriteAll(fd, data);
    return ::close(fd) == 0 && bWritten;
}

std::string ToHostText(std::u16string_view text) { return Utf16ToUtf8Lossy(text); }
