/*
 * Checks how device paths become host paths, which paths are refused, and how files are replaced,
 * all on the real file system below a temporary device root. Each test holds its own
 * CTempDeviceRoot, and expected host paths are built from its Path. The first test changes
 * environment variables of the whole process, so it saves and restores them itself.
 */
#include "platform/fs/DeviceFs.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

TEST(DeviceFsTest, RootComesFromTheSettingThenXdgThenHome) {
    CTempDeviceRoot root;  // restores MOXEL_DEVICE_ROOT afterwards
    // Copied into strings because setenv and unsetenv may invalidate what getenv returned. An
    // unset variable is saved as an empty string and is unset again at the end.
    std::string strXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string strHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string strHomeRoot = strHome + "/.local/share/moxel/device";
    struct Case {
        const char* pszRoot;
        const char* pszXdg;
        const char* pszExpected;
    } cases[] = {
        {"/srv/dev", "/x", "/srv/dev"},
        {"", "/x/data", "/x/data/moxel/device"},
        {nullptr, "/x/data", "/x/data/moxel/device"},
        {nullptr, "", strHomeRoot.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        c.pszRoot ? ::setenv("MOXEL_DEVICE_ROOT", c.pszRoot, 1) : ::unsetenv("MOXEL_DEVICE_ROOT");
        ::setenv("XDG_DATA_HOME", c.pszXdg, 1);
        fs::path path;
        ASSERT_TRUE(GetDeviceRoot(&path));
        EXPECT_EQ(path, fs::path(c.pszExpected));
    }
    ::unsetenv("HOME");
    // The last case left MOXEL_DEVICE_ROOT unset and XDG_DATA_HOME empty. With HOME gone too, no
    // source for a root remains, so the order of the cases matters here.
    fs::path path = "untouched";
    EXPECT_FALSE(GetDeviceRoot(&path));
    EXPECT_FALSE(DevicePathToHost(u"a", &path));
    EXPECT_EQ(path, fs::path("untouched"));
    ::setenv("HOME", strHome.c_str(), 1);
    strXdg.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", strXdg.c_str(), 1);
}

TEST(DeviceFsTest, DevicePathsMapBelowTheRoot) {
    CTempDeviceRoot root;
    struct Case {
        std::u16string strDevice;
        const char* pszBelowRoot;
    } cases[] = {
        {u"Program Files\\Moxel\\history.dat", "Program Files/Moxel/history.dat"},
        {u"\\Windows\\msgbox.wav", "Windows/msgbox.wav"},
        {u"\\\\My Documents\\\\.\\a.txt", "My Documents/a.txt"},
        {u"\\Мои документы\\файл.txt", "Мои документы/файл.txt"},
        {u"a..b\\...", "a..b/..."},
        {u"", ""},
        {u"\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszBelowRoot);
        fs::path host;
        ASSERT_TRUE(DevicePathToHost(c.strDevice, &host));
        // Appending an empty path would add a trailing separator, and the result would not compare
        // equal to the root.
        EXPECT_EQ(host, *c.pszBelowRoot ? root.Path() / c.pszBelowRoot : root.Path());
    }
}

TEST(DeviceFsTest, PathsThatCouldLeaveTheRootAreRefused) {
    CTempDeviceRoot root;
    // The string with a NUL is given its length, as it would otherwise end after "a". The lone
    // surrogate 0xD800 has no UTF-8 form, so it already fails in the conversion.
    const std::u16string cases[] = {
        u"..",
        u"\\..\\etc\\passwd",
        u"Program Files\\..\\..\\x",
        u"/etc/passwd",
        u"Program Files/../../x",
        u"C:\\Windows",
        std::u16string(u"a\0b", 3),
        u"line\nbreak",
        std::u16string(1, char16_t(0xD800)),
    };
    for (const std::u16string& strDevice : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(strDevice.begin(), strDevice.end())));
        fs::path host = "untouched";
        EXPECT_FALSE(DevicePathToHost(strDevice, &host));
        EXPECT_EQ(host, fs::path("untouched"));
        // Mode "w" would create the file, so a null result shows that the path was refused before
        // any open.
        EXPECT_EQ(OpenDeviceFile(strDevice, "w"), nullptr);
        EXPECT_FALSE(CreateDeviceFolder(strDevice));
        EXPECT_FALSE(WriteDeviceFileAtomically(strDevice, "x"));
    }
}

TEST(DeviceFsTest, FoldersFilesAndAtomicReplacement) {
    CTempDeviceRoot root;
    ASSERT_TRUE(CreateDeviceFolder(u"Program Files\\Moxel"));
    EXPECT_TRUE(fs::is_directory(root.Path() / "Program Files" / "Moxel"));
    EXPECT_TRUE(CreateDeviceFolder(u"Program Files\\Moxel"));  // exists already

    std::FILE* pFile = OpenDeviceFile(u"\\Program Files\\Moxel\\moxel.txt", "w");
    ASSERT_NE(pFile, nullptr);
    std::fputs("log", pFile);
    std::fclose(pFile);

    // The first write also has to create the missing folders, the second replaces an existing
    // file.
    ASSERT_TRUE(WriteDeviceFileAtomically(u"Windows\\new\\file.txt", "first"));
    ASSERT_TRUE(WriteDeviceFileAtomically(u"Windows\\new\\file.txt", "second"));
    fs::path host = root.Path() / "Windows" / "new" / "file.txt";
    EXPECT_EQ(ReadWholeFile(host), "second");
    // Nothing but the file itself is left in the folder.
    int nEntries = 0;
    // The iterator lists names with a leading dot too, so a temporary file left behind would be
    // counted.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(host.parent_path())) ++nEntries;
    EXPECT_EQ(nEntries, 1);

    // A replacement that cannot be written leaves the old file.
    EXPECT_FALSE(WriteHostFileAtomically(root.Path() / "no-such" / "\x01" / "", "x"));
    // Here the temporary file can be written, but renaming a file over a folder fails, so this
    // reaches the clean-up after the rename.
    EXPECT_FALSE(WriteHostFileAtomically(root.Path() / "Program Files" / "Moxel", "x"));  // a folder
    EXPECT_TRUE(fs::is_directory(root.Path() / "Program Files" / "Moxel"));
}

} // namespace
