// Files from outside, of every kind that can stand where a regular file belongs:
// each is refused with its cause, quickly, and with the output untouched.

#include "platform/fs/OutsideFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

// The stream test needs this to be small: it writes kCap + 1 bytes into a pipe before anyone
// reads, and they must fit the pipe's buffer.
constexpr std::size_t kCap = 1024;

// Reads in a child, so that a read that blocks fails the test instead of hanging
// it; the result code, or -1 for a child that never finished.
LONG ReadInChild(const fs::path& path, std::string* pData) {
    // The child's string can only come back inside this one integer: the code sits in the low 16
    // bits and a tag for the data above them. A successful read of "contents" gives 0 | 1 << 16 =
    // 65536, which splits again into tag 1 and code 0. Result codes must therefore stay below
    // 65536.
    int nResult = -1;
    if (!RunInChild(
            [&] {
                std::string data = "untouched";
                const LONG nRead = ReadOutsideFile(path, kCap, &data);
                // The data comes back through the result: untouched or the contents.
                return static_cast<int>(nRead) | (data == "untouched" ? 0 : data == "contents" ? 1 << 16 : 2 << 16);
            },
            &nResult))
        return -1;
    // Tag 0 leaves *pData as it was, so the caller has to preset it to something that tells an
    // untouched string from a written one.
    if ((nResult >> 16) == 1) *pData = "contents";
    if ((nResult >> 16) == 2) *pData = "something else";
    return nResult & 0xFFFF;
}

TEST(OutsideFile, EveryKindOfFileGetsItsCause) {
    CTempDeviceRoot temp;
    struct Case {
        EFileKind eKind;
        LONG nExpected;
        const char* pszWords;
    };
    const Case cases[] = {
        {EFileKind::Missing, ERROR_FILE_NOT_FOUND, "no such file"},
        {EFileKind::Folder, ERROR_BAD_FILE_TYPE, "not a regular file"},
        {EFileKind::Fifo, ERROR_BAD_FILE_TYPE, "not a regular file"},
        {EFileKind::DeviceLink, ERROR_BAD_FILE_TYPE, "not a regular file"},
        {EFileKind::LinkLoop, ERROR_CANT_RESOLVE_FILENAME, "its name leads into a loop of symbolic links"},
        {EFileKind::Unreadable, ERROR_ACCESS_DENIED, "permission denied"},
        {EFileKind::Huge, ERROR_FILE_TOO_LARGE, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FileKindName(c.eKind));
        // Every kind takes its turn at this one path, so each round relies on MakeFileOfKind
        // replacing what the last one left.
        const fs::path path = temp.Path() / "file";
        ASSERT_TRUE(MakeFileOfKind(c.eKind, path));
        std::string data = "untouched";
        // A read that blocks, as one on a fifo without a writer can, comes back as -1 and matches
        // no code in the table.
        EXPECT_EQ(ReadInChild(path, &data), c.nExpected);
        EXPECT_EQ(data, "untouched");
        EXPECT_STREQ(DescribeFileError(c.nExpected), c.pszWords);
    }
}

TEST(OutsideFile, RegularFilesUpToTheCapAreRead) {
    CTempDeviceRoot temp;
    const fs::path path = temp.Path() / "file";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << "contents";
    std::string data;
    EXPECT_EQ(ReadInChild(path, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, "contents");
    // Through a link to it, too.
    fs::create_symlink(path, temp.Path() / "link");
    // Without this, the "contents" of the first read would still be here and hide a read through
    // the link that wrote nothing.
    data.clear();
    EXPECT_EQ(ReadInChild(temp.Path() / "link", &data), ERROR_SUCCESS);
    EXPECT_EQ(data, "contents");

    struct Case {
        const char* pszWhat;
        fs::path path;
        LONG nExpected;
    };
    std::ofstream(temp.Path() / "full", std::ios::binary) << std::string(kCap, 'x');
    std::ofstream(temp.Path() / "over", std::ios::binary) << std::string(kCap + 1, 'x');
    // Only the codes count here. /dev/zero never ends, so expecting ERROR_BAD_FILE_TYPE and not
    // ERROR_FILE_TOO_LARGE shows that the kind of file is settled before the cap.
    const Case cases[] = {
        {"exactly the cap", temp.Path() / "full", ERROR_SUCCESS},
        {"one byte over", temp.Path() / "over", ERROR_FILE_TOO_LARGE},
        {"a path through a file", path / "inside", ERROR_FILE_NOT_FOUND},
        {"a device named directly", "/dev/zero", ERROR_BAD_FILE_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::string ignored;
        EXPECT_EQ(ReadInChild(c.path, &ignored), c.nExpected);
    }
}

TEST(OutsideFile, StreamsAreCappedToo) {
    struct Case {
        std::size_t cbWritten;
        LONG nExpected;
    };
    for (const Case& c : {Case{kCap, ERROR_SUCCESS}, Case{kCap + 1, ERROR_FILE_TOO_LARGE}}) {
        SCOPED_TRACE(c.cbWritten);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string strWritten(c.cbWritten, 'x');
        // Nothing reads yet, so a write larger than the pipe's buffer would block here for good.
        ASSERT_EQ(::write(fds[1], strWritten.data(), strWritten.size()), static_cast<ssize_t>(strWritten.size()));
        ::close(fds[1]);
        std::string data = "untouched";
        // No child is needed: with the write end closed, the read meets the end of the stream
        // after the buffered bytes.
        EXPECT_EQ(ReadOutsideStream(fds[0], kCap, &data), c.nExpected);
        EXPECT_EQ(data, c.nExpected == ERROR_SUCCESS ? strWritten : "untouched");
        ::close(fds[0]);
    }
}

}  // namespace
