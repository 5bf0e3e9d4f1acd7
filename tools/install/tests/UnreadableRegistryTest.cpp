// Both programs on a device root whose registry file cannot be read: each says
// why in words, the installer installs nothing, the scanner starts on its
// defaults, and neither changes anything on the device.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

// Generous for a start under the sanitizers; a program that hangs is killed then.
constexpr int kProgramLimitMs = 30000;

// Everything below the root, folders included.
std::set<std::string> Entries(const fs::path& root) {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.insert(entry.path().lexically_relative(root).string());
    return entries;
}

TEST(UnreadableRegistry, BothProgramsSayWhyAndChangeNothing) {
    struct Case {
        EFileKind eKind;
        const char* pszWords;
    };
    const Case cases[] = {
        {EFileKind::Folder, "not a regular file"},
        {EFileKind::Fifo, "not a regular file"},
        {EFileKind::DeviceLink, "not a regular file"},
        {EFileKind::LinkLoop, "its name leads into a loop of symbolic links"},
        {EFileKind::Unreadable, "permission denied"},
    };
    CTempDeviceRoot scratch;
    const fs::path pathScript = scratch.Path() / "quit.script";
    std::ofstream(pathScript) << "quit\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(FileKindName(c.eKind));
        const fs::path root = scratch.Path() / "root";
        fs::remove_all(root);
        fs::create_directories(root / "Windows");
        const fs::path registry = root / "Windows" / "registry.txt";
        ASSERT_TRUE(MakeFileOfKind(c.eKind, registry, "moxel registry 1\n"));
        const std::set<std::string> before = Entries(root);
        const fs::file_type eType = fs::symlink_status(registry).type();
        const std::string strReport = registry.string() + " cannot be read (" + c.pszWords + ")";

        struct Program {
            const char* pszWhat;
            std::vector<std::string> vArgs;
            int nExit;
            const char* pszAlso;  // a second line the program must print
        };
        const Program programs[] = {
            {"moxel-install", {MOXEL_INSTALL_PROGRAM}, 1, "nothing is installed"},
            {"moxel", {MOXEL_PROGRAM, "--headless", "--script", pathScript.string()}, 0, ""},
        };
        for (const Program& p : programs) {
            SCOPED_TRACE(p.pszWhat);
            CProgramRun run;
            run.m_vArgs = p.vArgs;
            run.m_vEnvironment = {{"MOXEL_DEVICE_ROOT", root.string()}};
            run.m_nLimitMs = kProgramLimitMs;
            const CProgramOutcome outcome = RunProgram(run, scratch.Path());
            ASSERT_FALSE(outcome.m_bTimedOut) << "hung";
            EXPECT_EQ(outcome.m_nExit, p.nExit) << outcome.m_strErr;
            EXPECT_NE(outcome.m_strErr.find(strReport), std::string::npos) << outcome.m_strErr;
            EXPECT_NE(outcome.m_strErr.find(p.pszAlso), std::string::npos) << outcome.m_strErr;
            EXPECT_EQ(Entries(root), before);
            EXPECT_EQ(fs::symlink_status(registry).type(), eType);
            if (c.eKind == EFileKind::Unreadable) {
                EXPECT_EQ(ReadWholeFile(registry), "moxel registry 1\n");
            }
        }
    }
}

}  // namespace
