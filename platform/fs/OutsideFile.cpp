/*
 * Reads a whole file or an open descriptor into a string under a size cap, reporting failures as
 * Win32-style codes. ReadOutsideFile checks the name, opens it, checks what was opened and passes
 * the descriptor to ReadOutsideStream, which applies the cap again to the bytes that really
 * arrive. The caller's string is assigned only after the end of the data was reached, so a failure
 * leaves it as it was.
 */
#include "platform/fs/OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read in pieces of this size: large enough for few calls, small enough for the
// stack.
constexpr std::size_t kReadChunk = 64 * 1024;

LONG FileErrorOfErrno(int nErrno) {
    switch (nErrno) {
        case ENOENT:
        case ENOTDIR: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        case EFBIG:
        case EOVERFLOW: return ERROR_FILE_TOO_LARGE;
        case ENXIO:  // a socket, or a device without its driver
        case EISDIR: return ERROR_BAD_FILE_TYPE;
        default: return ERROR_READ_FAULT;
    }
}

LONG CheckRegularFile(const struct stat& st, std::size_t cbLimit) {
    if (!S_ISREG(st.st_mode)) return ERROR_BAD_FILE_TYPE;
    // The sign is tested before the cast, which would turn a negative size into a huge one. A file
    // of exactly cbLimit bytes is accepted.
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > cbLimit) return ERROR_FILE_TOO_LARGE;
    return ERROR_SUCCESS;
}

// Closes the descriptor on every way out of ReadOutsideFile. Copying is barred because two owners
// would close it twice.
class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

LONG ReadOutsideStream(int fd, std::size_t cbLimit, std::string* pData) {
    std::string data;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t nRead = ::read(fd, buffer, sizeof buffer);
        if (nRead < 0 && errno == EINTR) continue;
        if (nRead < 0) return FileErrorOfErrno(errno);
        if (nRead == 0) break;
        // Compares with the room left, which cannot wrap because data never exceeds cbLimit. With
        // a cap of 10 and 8 bytes held, 2 more fit and 3 are refused.
        if (static_cast<std::size_t>(nRead) > cbLimit - data.size()) return ERROR_FILE_TOO_LARGE;
        data.append(buffer, static_cast<std::size_t>(nRead));
    }
    *pData = std::move(data);
    return ERROR_SUCCESS;
}

LONG ReadOutsideFile(const std::filesystem::path& path, std::size_t cbLimit, std::string* pData) {
    // The name first, so that a device is never even opened (opening some has
    // effects of its own).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileErrorOfErrno(errno);
    if (LONG nResult = CheckRegularFile(st, cbLimit); nResult != ERROR_SUCCESS) return nResult;
    // O_NOCTTY keeps a terminal from becoming the process's controlling one.
    CDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) return FileErrorOfErrno(errno);
    if (::fstat(file.Get(), &st) != 0) return FileErrorOfErrno(errno);
    if (LONG nResult = CheckRegularFile(st, cbLimit); nResult != ERROR_SUCCESS) return nResult;
    return ReadOutsideStream(file.Get(), cbLimit, pData);
}

const char* DescribeFileError(LONG nError) {
    switch (nError) {
        case ERROR_SUCCESS: return "read";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "no such file";
        case ERROR_BAD_FILE_TYPE: return "not a regular file";
        case ERROR_ACCESS_DENIED: return "permission denied";
        case ERROR_FILE_TOO_LARGE: return "too large";
        case ERROR_FILE_CORRUPT: return "damaged";
        case ERROR_CANT_RESOLVE_FILENAME: return "its name leads into a loop of symbolic links";
        default: return "cannot be read";
    }
}
