/*
 * Creates awkward files for tests and runs code or whole programs against them in a forked child
 * that is killed when it exceeds its time limit. Both runners drop the capabilities that override
 * file permissions inside the child, so the test process keeps its own. RunInChild brings back one
 * int through a pipe, while RunProgram sends output to files in the scratch folder and reads them
 * once the child has ended. Runs that share a scratch folder share those file names, so they must
 * not overlap.
 */
#include "tools/testsupport/OutsideFiles.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// Root reads and searches anything through these two capabilities; without them
// a file's permissions hold for root as for everyone.
void DropReadOverride() {
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    // Pid 0 means the calling thread. The bounding-set drops above keep a later execve from giving
    // root the two capabilities back; the sets edited below are what the running code itself is
    // checked against.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    // Version 3 splits the sets into two 32-bit words. Both capabilities have numbers below 32, so
    // only data[0] changes, and the remaining bits go back as they were read.
    const unsigned uMask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~uMask;
    data[0].permitted &= ~uMask;
    data[0].inheritable &= ~uMask;
    ::syscall(SYS_capset, &header, data);
}

// Waits for the child at most nLimitMs; kills it after that. Its wait status, or
// -1 when it had to be killed.
int WaitBounded(pid_t pid, int nLimitMs) {
    int nStatus = 0;
    // waitpid with WNOHANG gives 0 while the child runs and its pid once it has ended, which also
    // reaps it and fills nStatus. After a kill, the blocking waitpid below does the reaping, so no
    // zombie is left.
    if (PollUntil([&] { return ::waitpid(pid, &nStatus, WNOHANG) == pid; }, nLimitMs)) return nStatus;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &nStatus, 0);
    return -1;
}

// Takes over each inherited entry unless vSet names the same variable, then appends those of vSet.
// The '=' belongs to the compared prefix, so setting PATH does not remove an entry such as
// PATH_INFO.
std::vector<std::string> MergedEnvironment(const std::vector<std::pair<std::string, std::string>>& vSet) {
    std::vector<std::string> vEnvironment;
    for (char** pp = environ; *pp != nullptr; ++pp) {
        const std::string strEntry = *pp;
        bool bReplaced = false;
        for (const auto& [strName, strValue] : vSet) bReplaced |= strEntry.rfind(strName + "=", 0) == 0;
        if (!bReplaced) vEnvironment.push_back(strEntry);
    }
    for (const auto& [strName, strValue] : vSet) vEnvironment.push_back(strName + "=" + strValue);
    return vEnvironment;
}

// Builds the null-terminated array that execve expects. The pointers lead into vStrings, which
// must outlive them and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& vStrings) {
    std::vector<char*> vPointers;
    for (std::string& str : vStrings) vPointers.push_back(str.data());
    vPointers.push_back(nullptr);
    return vPointers;
}

}  // namespace

const char* FileKindName(EFileKind eKind) {
    switch (eKind) {
        case EFileKind::Missing: return "missing";
        case EFileKind::Folder: return "folder";
        case EFileKind::Fifo: return "FIFO";
        case EFileKind::DeviceLink: return "link to /dev/zero";
        case EFileKind::LinkLoop: return "link loop";
        case EFileKind::Unreadable: return "unreadable";
        case EFileKind::Huge: return "huge";
    }
    // Reached only for a value that is none of the enumerators.
    return "?";
}

bool MakeFileOfKind(EFileKind eKind, const std::filesystem::path& path, const std::string& strContents) {
    std::error_code error;
    // Whatever stands at the path goes first, since mkfifo and symlink fail on an existing name. A
    // symbolic link is removed itself, not what it points to.
    std::filesystem::remove_all(path, error);
    switch (eKind) {
        case EFileKind::Missing: return !std::filesystem::exists(path, error);
        case EFileKind::Folder: return std::filesystem::create_directory(path, error);
        case EFileKind::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
        case EFileKind::DeviceLink: return ::symlink("/dev/zero", path.c_str()) == 0;
        // A relative link target is resolved from the link's own folder, so the bare file name
        // leads back to the link.
        case EFileKind::LinkLoop: return ::symlink(path.filename().c_str(), path.c_str()) == 0;
        case EFileKind::Unreadable:
            // The temporary stream closes at the end of this statement, so the contents are
            // written before the permissions are taken away.
            std::ofstream(path, std::ios::binary) << strContents;
            return ::chmod(path.c_str(), 0) == 0;
        case EFileKind::Huge:
            // One real byte, then truncate extends the file; the added part is a hole that reads
            // as zeros.
            std::ofstream(path, std::ios::binary).put('x');
            return ::truncate(path.c_str(), static_cast<off_t>(kHugeFileBytes)) == 0;
    }
    return false;
}

bool RunInChild(const std::function<int()>& fn, int* pnResult, int nLimitMs) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(fds[0]);
        DropReadOverride();
        const int nResult = fn();
        // The parent reads only after the child has ended, which works because an int fits into
        // the pipe's buffer without a reader. _exit then skips the exit handlers and stream
        // buffers copied from the parent, which would otherwise run or be flushed twice.
        const bool bWritten = ::write(fds[1], &nResult, sizeof nResult) == static_cast<ssize_t>(sizeof nResult);
        ::_exit(bWritten ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, so if the child ended without writing, the read
    // below meets end of file instead of waiting.
    const int nStatus = WaitBounded(pid, nLimitMs);
    int nResult = 0;
    const bool bRead = ::read(fds[0], &nResult, sizeof nResult) == static_cast<ssize_t>(sizeof nResult);
    ::close(fds[0]);
    // A kill, a signal, a failed write and a short read all count as no result, and *pnResult then
    // keeps its old value.
    if (nStatus == -1 || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0 || !bRead) return false;
    *pnResult = nResult;
    return true;
}

CProgramOutcome RunProgram(const CProgramRun& run, const std::filesystem::path& dirScratch) {
    CProgramOutcome outcome;
    const std::filesystem::path pathOut = dirScratch / "program.out", pathErr = dirScratch / "program.err";
    // Arguments and environment are built before the fork, because allocating in the child could
    // wait forever on a lock that another thread held at that moment. execve searches no PATH, so
    // the first argument must be a path to the program.
    std::vector<std::string> vArgs = run.m_vArgs;
    std::vector<std::string> vEnvironment = MergedEnvironment(run.m_vEnvironment);
    std::vector<char*> vArgv = Pointers(vArgs), vEnvp = Pointers(vEnvironment);
    std::error_code error;
    // A merged run creates no program.err, so one left by an earlier run would be taken for this
    // run's output.
    std::filesystem::remove(pathErr, error);
    const auto tStart = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return outcome;
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        DropReadOverride();
        const int fdIn = ::open(run.m_strStdin.c_str(), O_RDONLY | O_NONBLOCK);
        const int fdOut = ::open(pathOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // dup shares one file offset between both streams, so their writes follow each other;
        // opening the file twice would let them overwrite one another.
        const int fdErr = run.m_bMergeOutput ? ::dup(fdOut) : ::open(pathErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 reports that a file could not be opened, and 127 below that execve failed. Both
        // reach m_nExit just as a program's own exit code would.
        if (fdIn < 0 || fdOut < 0 || fdErr < 0) ::_exit(126);
        ::fcntl(fdIn, F_SETFL, 0);  // opened without blocking only so that a FIFO cannot hang the child
        ::dup2(fdIn, 0);
        ::dup2(fdOut, 1);
        ::dup2(fdErr, 2);
        ::execve(vArgv[0], vArgv.data(), vEnvp.data());
        ::_exit(127);
    }
    const int nStatus = WaitBounded(pid, run.m_nLimitMs);
    outcome.m_nMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    outcome.m_bTimedOut = nStatus == -1;
    // A program ended by a signal of its own leaves m_nExit at -1 with m_bTimedOut false, which
    // tells it from one killed at the limit.
    if (nStatus != -1 && WIFEXITED(nStatus)) outcome.m_nExit = WEXITSTATUS(nStatus);
    outcome.m_strOut = ReadWholeFile(pathOut);
    outcome.m_strErr = ReadWholeFile(pathErr);
    return outcome;
}
