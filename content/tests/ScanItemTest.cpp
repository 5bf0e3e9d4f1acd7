// moxel-scan --tsv --item on rendered symbols: what a person sees the scanner
// make of each code.

#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// POSIX leaves this declaration to the program. RunScan passes it on, so the scanner runs with the
// environment of the test.
extern char** environ;

namespace {

// In pixels. A version 3 symbol has 29 modules a side, 116 pixels at 4 per module, which leaves 62
// on every side of the centred symbol; the quiet zone of 4 modules needs only 16.
constexpr int kFrameSize = 240;

// Encodes the text as a QR symbol, draws it upright in the middle of a square grey frame and saves
// that as an image. False means that the text did not fit the symbol or the file could not be
// written.
bool WriteSymbolPgm(const std::string& strText, const std::filesystem::path& path) {
    CTestSymbol symbol;
    // Version 3 at level M holds 42 bytes: every text of these cases.
    if (!EncodeTestSymbol({{ETestMode::Byte, strText}}, 3, 1, -1, symbol)) return false;
    CSymbolPlacement placement;
    placement.m_fModule = 4.0f;
    placement.m_fCentreX = kFrameSize / 2.0f;
    placement.m_fCentreY = kFrameSize / 2.0f;
    const std::vector<std::uint8_t> vFrame =
        RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, kFrameSize, kFrameSize);
    std::ofstream file(path, std::ios::binary);
    // The header of a binary PGM: format, width, height and largest grey value. One byte per pixel
    // must follow straight after the line break.
    file << "P5\n" << kFrameSize << ' ' << kFrameSize << "\n255\n";
    file.write(reinterpret_cast<const char*>(vFrame.data()), static_cast<std::streamsize>(vFrame.size()));
    return static_cast<bool>(file);
}

// Runs moxel-scan with the arguments, its standard output going to a file; the
// exit status, or -1 when it could not run.
int RunScan(const std::vector<std::string>& vArgs, const std::filesystem::path& output) {
    // The first entry is the program itself, by convention. posix_spawn wants pointers to
    // non-const characters, hence the casts; the strings stay owned by vArgs, which outlives the
    // call.
    std::vector<char*> vArgv = {const_cast<char*>(MOXEL_SCAN_PATH)};
    for (const std::string& str : vArgs) vArgv.push_back(const_cast<char*>(str.c_str()));
    // The argument array has no length and ends at this null pointer.
    vArgv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 1 in the child only, so the output of the test itself is not
    // redirected.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int nSpawn = posix_spawn(&pid, MOXEL_SCAN_PATH, &actions, nullptr, vArgv.data(), environ);
    // Released before the result is looked at, so a failed start frees it too.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so anything but 0 is a failure.
    if (nSpawn != 0) return -1;
    int nStatus = 0;
    // A scanner ended by a signal has no exit status and counts as -1, which no expected status
    // equals.
    if (waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus)) return -1;
    return WEXITSTATUS(nStatus);
}

std::vector<std::string> SplitTabs(const std::string& strLine) {
    std::vector<std::string> vFields;
    std::stringstream line(strLine);
    std::string strField;
    while (std::getline(line, strField, '\t')) vFields.push_back(strField);
    // getline yields nothing after a final tab, so the last empty field is added here: "a" and a
    // tab give two fields, not one. Without this, a line with an empty last column would come out
    // one field short.
    if (!strLine.empty() && strLine.back() == '\t') vFields.emplace_back();
    return vFields;
}

TEST(ScanItem, TsvShowsTheItemOfEachCode) {
    struct Case {
        const char* pszText;
        const char* pszType;
        const char* pszAction;
        const char* pszActions;
        // The doubled backslashes are real characters in the output: line breaks and tabs are
        // shown escaped. The tab in the last case would otherwise split the text into a ninth
        // column.
        const char* pszDisplay;
    };
    const Case aCases[] = {
        {"http://a.example/x?q=1", "Ссылка", "Перейти", "15", "http://a.example/x?q=1"},
        {"SMSTO:+79001234567:Hi: there", "SMS для отправки", "Отправить", "14",
         "Address: +79001234567\\r\\nText: Hi: there"},
        {"TEL:+7 495 123-45-67", "Номер телефона", "Позвонить", "14", "+7 495 123-45-67"},
        {"BIZCARD:N:Ivan;X:Petrov;;", "Визитная карточка", "Добавить", "14",
         "First name: Ivan\\r\\nLast Name: Petrov\\r\\nJob Title: \\r\\nCompany: \\r\\nBusiness Phone: \\r\\n"
         "Mobile Phone: \\r\\nEmail: "},
        {"plain\ttext", "Текст", "", "14", "plain\\ttext"},
    };
    CTempDeviceRoot folder;
    // All images go into a single run, and the lines are compared in the order of the arguments,
    // so images and cases must stay in step.
    std::vector<std::string> vArgs = {"--tsv", "--item"};
    for (std::size_t i = 0; i < std::size(aCases); ++i) {
        const std::filesystem::path path = folder.Path() / ("code" + std::to_string(i) + ".pgm");
        ASSERT_TRUE(WriteSymbolPgm(aCases[i].pszText, path));
        vArgs.push_back(path.string());
    }
    const std::filesystem::path output = folder.Path() / "out.tsv";
    ASSERT_EQ(RunScan(vArgs, output), 0);

    std::ifstream lines(output);
    std::string strLine;
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszText);
        ASSERT_TRUE(std::getline(lines, strLine));
        const std::vector<std::string> vFields = SplitTabs(strLine);
        // Fatal, because the checks below index up to field 7.
        ASSERT_EQ(vFields.size(), 8u) << strLine;
        EXPECT_EQ(vFields[1], "QR");
        EXPECT_EQ(vFields[4], c.pszType);
        EXPECT_EQ(vFields[5], c.pszAction);
        EXPECT_EQ(vFields[6], c.pszActions);
        EXPECT_EQ(vFields[7], c.pszDisplay);
    }
}

TEST(ScanItem, NothingDecodedGivesEmptyItemColumns) {
    CTempDeviceRoot folder;
    const std::filesystem::path path = folder.Path() / "blank.pgm";
    {
        std::ofstream file(path, std::ios::binary);
        // An even light grey of 64 by 64 pixels, without any edge that could belong to a symbol.
        file << "P5\n64 64\n255\n" << std::string(64 * 64, '\xC8');
    }
    const std::filesystem::path output = folder.Path() / "out.tsv";
    // The status is 1 when nothing was decoded, yet a line is still written for the image.
    ASSERT_EQ(RunScan({"--tsv", "--item", path.string()}, output), 1);
    std::ifstream lines(output);
    std::string strLine;
    ASSERT_TRUE(std::getline(lines, strLine));
    const std::vector<std::string> vFields = SplitTabs(strLine);
    ASSERT_EQ(vFields.size(), 8u) << strLine;
    EXPECT_EQ(vFields[1], "NONE");
    for (int i = 4; i < 8; ++i) EXPECT_EQ(vFields[i], "");
}

}  // namespace
