#pragma once
// Reading files that come from outside the program: images named on a command
// line, the registry file, the history file, scripts. Whoever made them (a
// careless user, a full disk, another program) may have left a folder, a FIFO, a
// device or a huge file where a small regular file belongs, so every such read
// goes through here:
//
// - anything but a regular file is refused before a byte is read. The name is
//   checked, then opened without blocking (a FIFO without a writer would block
//   the open for ever), and what was opened is checked again, so a name that is
//   swapped in between cannot slip through;
// - a file larger than the reader's cap is refused before it is read, and one
//   that grows beyond the cap while it is read as well;
// - each failure has its cause as a Win32-style code, which DescribeFileError
//   puts into words for the user.
//
// Safe from any thread.

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/Errors.h"

// Reads the whole file into *pData, at most cbLimit bytes. ERROR_SUCCESS, or the
// cause with *pData untouched:
//   ERROR_FILE_NOT_FOUND         no file of that name (or a part of the path is
//                                no folder)
//   ERROR_BAD_FILE_TYPE          a folder, FIFO, socket or device, or a link to one
//   ERROR_ACCESS_DENIED          no permission to read it
//   ERROR_FILE_TOO_LARGE         larger than cbLimit
//   ERROR_CANT_RESOLVE_FILENAME  its name leads into a loop of symbolic links
//   ERROR_READ_FAULT             anything else the system refused
LONG ReadOutsideFile(const std::filesystem::path& path, std::size_t cbLimit, std::string* pData);

// Reads an open descriptor (standard input, say) to its end, at most cbLimit
// bytes, with the same results. Reading waits for a writer as reading a pipe
// does; the descriptor stays open.
LONG ReadOutsideStream(int fd, std::size_t cbLimit, std::string* pData);

// The cause in words, to follow a file's name: "no such file", "not a regular
// file", "permission denied", "too large", "damaged" (ERROR_FILE_CORRUPT, for the
// readers that find the contents broken), and so on.
const char* DescribeFileError(LONG nError);
