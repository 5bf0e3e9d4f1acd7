// Device paths below the device root, and whole-file replacements.

#include "platform/fs/DeviceFs.h"

#include "base/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSet(const char* psz) { return psz != nullptr && *psz != '\0'; }

bool IsRefusedPart(std::string_view part) {
    // Only the exact part ".." climbs a folder. Names such as "a..b" or "..." are ordinary and
    // pass.
    if (part == "..") return true;
    for (char c : part) {
        // Without the cast, the bytes of non-ASCII UTF-8 letters would be negative where char is
        // signed, fall below 0x20 and be refused.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == ':') return true;
    }
    return false;
}

// Splits a UTF-8 device path at backslashes into the parts that are kept.
bool SplitDevicePath(std::string_view strPath, std::vector<std::string_view>* pParts) {
    std::vector<std::string_view> vParts;
    size_t nStart = 0;
    // The bound includes the size so that the last part is taken as well. For "a\b" the parts
    // start at 0 and 2, then nStart becomes 4 and exceeds the size of 3.
    while (nStart <= strPath.size()) {
        size_t nEnd = strPath.find('\\', nStart);
        if (nEnd == std::string_view::npos) nEnd = strPath.size();
        std::string_view part = strPath.substr(nStart, nEnd - nStart);
        if (IsRefusedPart(part)) return false;
        if (!part.empty() && part != ".") vParts.push_back(part);
        nStart = nEnd + 1;
    }
    *pParts = std::move(vParts);
    return true;
}

// A rename is an entry in the folder, so the folder itself must be flushed for the new name to
// survive a crash.
bool SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool bOk = ::fsync(fd) == 0;
    ::close(fd);
    return bOk;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t nWritten = ::write(fd, data.data(), data.size());
        if (nWritten < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure, since retrying could loop for ever. A short write
        // is no failure: after 4 of 10 bytes the loop goes on with the other 6.
        if (nWritten <= 0) return false;
        data.remove_prefix(static_cast<size_t>(nWritten));
    }
    return true;
}

} // namespace

bool GetDeviceRoot(fs::path* pRoot) {
    if (const char* psz = std::getenv("MOXEL_DEVICE_ROOT"); IsSet(psz)) {
        *pRoot = fs::path(psz);
    } else if (const char* pszData = std::getenv("XDG_DATA_HOME"); IsSet(pszData)) {
        *pRoot = fs::path(pszData) / "moxel" / "device";
    } else if (const char* pszHome = std::getenv("HOME"); IsSet(pszHome)) {
        *pRoot = fs::path(pszHome) / ".local" / "share" / "moxel" / "device";
    } else {
        return false;
    }
    return true;
}

bool DevicePathToHost(std::string_view strDevicePathUtf8, fs::path* pHost) {
    std::vector<std::string_view> vParts;
    fs::path host;
    if (!SplitDevicePath(strDevicePathUtf8, &vParts) || !GetDeviceRoot(&host)) return false;
    // Appending an absolute path would replace the root, but no part can hold "/" because
    // SplitDevicePath refused it. Without parts the result is the root itself.
    for (std::string_view part : vParts) host /= fs::path(part);
    *pHost = std::move(host);
    return true;
}

bool DevicePathToHost(std::u16string_view strDevicePath, fs::path* pHost) {
    std::string strUtf8;
    if (!Utf16ToUtf8(strDevicePath, &strUtf8)) return false;
    return DevicePathToHost(std::string_view(strUtf8), pHost);
}

std::FILE* OpenDeviceFile(std::u16string_view strDevicePath, const char* pszMode) {
    fs::path host;
    if (pszMode == nullptr || !DevicePathToHost(strDevicePath, &host)) return nullptr;
    return std::fopen(host.c_str(), pszMode);
}

bool CreateDeviceFolder(std::u16string_view strDevicePath) {
    fs::path host;
    if (!DevicePathToHost(strDevicePath, &host)) return false;
    std::error_code error;
    fs::create_directories(host, error);
    // Asks for the folder itself, because create_directories also returns false when it already
    // existed.
    return fs::is_directory(host, error);
}

bool WriteHostFileAtomically(const fs::path& host, std::string_view data) {
    fs::path folder = host.parent_path();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);
    // The temporary file lies in the same folder because rename cannot cross file systems. mkstemp
    // overwrites the six X in this string, which then names the file to rename or unlink.
    std::string strTemplate = (folder / ("." + host.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(strTemplate.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; keep the permissions of the file it replaces.
    struct stat old {};
    ::fchmod(fd, ::stat(host.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
    bool bOk = WriteAll(fd, data) && ::fsync(fd) == 0;
    // The close comes first in the expression so that the descriptor is closed even after a failed
    // write.
    bOk = ::close(fd) == 0 && bOk;
    if (bOk) bOk = ::rename(strTemplate.c_str(), host.c_str()) == 0;
    if (!bOk) {
        ::unlink(strTemplate.c_str());
        return false;
    }
    // A bare file name has an empty parent, which cannot be opened, so "." stands for it.
    SyncFolder(folder.empty() ? fs::path(".") : folder);
    return true;
}

bool WriteDeviceFileAtomically(std::u16string_view strDevicePath, std::string_view data) {
    fs::path host;
    if (!DevicePathToHost(strDevicePath, &host)) return false;
    return WriteHostFileAtomically(host, data);
}
