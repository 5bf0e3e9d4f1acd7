#include "platform/services/DeviceFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Most numbered files a folder takes before a write gives up.
constexpr int kMaxNumberedFiles = 100000;

bool WriteAll(int fd, const void* pData, std::size_t nBytes) {
    const auto* p = static_cast<const char*>(pData);
    while (nBytes > 0) {
        const ssize_t nWritten = ::write(fd, p, nBytes);
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        p += nWritten;
        nBytes -= static_cast<std::size_t>(nWritten);
    }
    return true;
}

bool MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

void AppendUtf8(std::string& str, char32_t cp) {
    if (cp < 0x80) {
        str += static_cast<char>(cp);
    } else if (cp < 0x800) {
        str += static_cast<char>(0xC0 | (cp >> 6));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        str += static_cast<char>(0xE0 | (cp >> 12));
        str += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        str += static_cast<char>(0xF0 | (cp >> 18));
        str += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        str += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        str += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

fs::path GetDeviceRoot() {
    if (const char* pszRoot = std::getenv("MOXEL_DEVICE_ROOT"); pszRoot != nullptr && *pszRoot != '\0')
        return fs::path(pszRoot);
    if (const char* pszData = std::getenv("XDG_DATA_HOME"); pszData != nullptr && *pszData == '/')
        return fs::path(pszData) / "moxel" / "device";
    const char* pszHome = std::getenv("HOME");
    return fs::path(pszHome != nullptr ? pszHome : ".") / ".local" / "share" / "moxel" / "device";
}

fs::path DeviceToHostPath(std::u16string_view devicePath) {
    fs::path path = GetDeviceRoot();
    std::size_t nStart = 0;
    if (!devicePath.empty() && (devicePath[0] == u'\\' || devicePath[0] == u'/')) nStart = 1;
    if (nStart >= devicePath.size()) return {};
    while (nStart <= devicePath.size()) {
        std::size_t nEnd = devicePath.find_first_of(u"\\/", nStart);
        if (nEnd == std::u16string_view::npos) nEnd = devicePath.size();
        const std::u16string_view part = devicePath.substr(nStart, nEnd - nStart);
        if (part.empty() || part == u"." || part == u"..") return {};
        if (part.find(u'\0') != std::u16string_view::npos) return {};
        path /= WideToUtf8(part);
        nStart = nEnd + 1;
    }
    return path;
}

bool WriteFileReplacing(const fs::path& path, const void* pData, std::size_t nBytes) {
    std::string strTemp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> vTemplate(strTemp.begin(), strTemp.end());
    vTemplate.push_back('\0');
    const int fd = ::mkstemp(vTemplate.data());
    if (fd < 0) return false;
    const bool bWritten = WriteAll(fd, pData, nBytes) && ::fsync(fd) == 0;
    const bool bClosed = ::close(fd) == 0;
    if (!bWritten || !bClosed || ::rename(vTemplate.data(), path.c_str()) != 0) {
        ::unlink(vTemplate.data());
        return false;
    }
    // Make the rename itself durable.
    const int fdFolder = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (fdFolder >= 0) {
        ::fsync(fdFolder);
        ::close(fdFolder);
    }
    return true;
}

bool WriteNumberedFile(const fs::path& folder, std::string_view strSuffix, std::string_view data) {
    if (!MakeFolder(folder)) return false;
    for (int n = 1; n <= kMaxNumberedFiles; ++n) {
        const fs::path path = folder / (std::to_string(n) + std::string(strSuffix));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        const bool bWritten = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !bWritten) {
            ::unlink(path.c_str());
            return false;
        }
        return true;
    }
    return false;
}

bool AppendToFile(const fs::path& path, std::string_view data) {
    if (!MakeFolder(path.parent_path())) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool bWritten = WriteAll(fd, data.data(), data.size());
    return ::close(fd) == 0 && bWritten;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string str;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(str, cp);
    }
    return str;
}

std::u16string Utf8ToWide(std::string_view text) {
    std::u16string str;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int nExtra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = nExtra == 0 ? b0 : nExtra == 1 ? (b0 & 0x1F) : nExtra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
        bool bValid = nExtra >= 0 && i + nExtra < text.size();
        for (int k = 1; bValid && k <= nExtra; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) bValid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t s_aMin[] = {0, 0x80, 0x800, 0x10000};
        if (bValid && (cp < s_aMin[nExtra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) bValid = false;
        if (!bValid) {
            str += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            str += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            str += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            str += static_cast<char16_t>(cp);
        }
        i += nExtra + 1;
    }
    return str;
}
