// moxel-scan run as a program on real files: output lines, escaping and exit status.

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testsupport/Corpus.h"
#include "tools/testsupport/JpegFile.h"
#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

struct CRun {
    int nExit = -1;
    std::string strOut, strErr;
};

// Runs moxel-scan with the arguments and collects what it printed; a run that
// does not end fails the test instead of hanging it.
CRun RunScan(const std::filesystem::path& dirTemp, const std::vector<std::string>& vArgs, bool bMerge = false) {
    CProgramRun program;
    program.m_vArgs = {MOXEL_SCAN_PROGRAM};
    program.m_vArgs.insert(program.m_vArgs.end(), vArgs.begin(), vArgs.end());
    program.m_bMergeOutput = bMerge;
    const CProgramOutcome outcome = RunProgram(program, dirTemp);
    EXPECT_FALSE(outcome.m_bTimedOut) << "moxel-scan did not end";
    return {outcome.m_nExit, outcome.m_strOut, outcome.m_strErr};
}

// A PGM file of a symbol made by an independent encoder.
std::string WriteSymbolFile(const std::filesystem::path& dir, const std::string& strName, const std::string& strText) {
    CTestSymbol symbol;
    EXPECT_TRUE(EncodeTestSymbol({{ETestMode::Byte, strText}}, 2, 1, -1, symbol));
    CSymbolPlacement placement;
    placement.m_fModule = 5.0f;
    placement.m_fCentreX = 160.0f;
    placement.m_fCentreY = 120.0f;
    std::vector<std::uint8_t> vFrame = RenderSymbolFrame(symbol.m_vModules, symbol.m_nDimension, placement, 320, 240);
    std::filesystem::path path = dir / strName;
    std::ofstream file(path, std::ios::binary);
    file << "P5\n320 240\n255\n";
    file.write(reinterpret_cast<const char*>(vFrame.data()), static_cast<std::streamsize>(vFrame.size()));
    return path.string();
}

TEST(ScanTool, OutputAndExitStatus) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strCode = WriteSymbolFile(dir, "code.pgm", "tab\there\nback\\slash\rend");
    const std::string strPlain = WriteSymbolFile(dir, "plain.pgm", "hello moxel");
    const std::string strBlank = SharedDir() + "/corpus/synthetic/negatives/negatives-000.png";
    const std::string strMissing = (dir / "missing.png").string();
    const std::string strNotImage = (dir / "notes.png").string();
    std::ofstream(strNotImage) << "not an image";

    struct Case {
        const char* pszWhat;
        std::vector<std::string> vArgs;
        int nExit;
        std::vector<std::string> vLinePrefixes;  // what stdout's lines start with, in order
        std::vector<std::string> vNamedOnStderr;
    };
    const Case cases[] = {
        {"decoded, escaped", {"--tsv", strCode}, 0, {strCode + "\tQR\ttab\\there\\nback\\\\slash\\rend\t"}, {}},
        {"nothing found", {"--tsv", strBlank}, 1, {strBlank + "\tNONE\t\t"}, {}},
        {"unreadable files named, the scan goes on",
         {"--tsv", strMissing, strNotImage, strCode},
         2,
         {strCode + "\tQR\t"},
         {strMissing, strNotImage}},
        {"readable output", {strPlain, strBlank}, 1, {strPlain + ": QR: hello moxel (", strBlank + ": no code found"}, {}},
        {"no files", {"--tsv"}, 2, {}, {"usage"}},
        {"unknown option", {"--fast", strCode}, 2, {}, {"--fast"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CRun run = RunScan(dir, c.vArgs);
        EXPECT_EQ(run.nExit, c.nExit) << run.strErr;
        std::vector<std::string> vLines;
        std::size_t nStart = 0;
        while (nStart < run.strOut.size()) {
            std::size_t nEnd = run.strOut.find('\n', nStart);
            if (nEnd == std::string::npos) nEnd = run.strOut.size();
            vLines.push_back(run.strOut.substr(nStart, nEnd - nStart));
            nStart = nEnd + 1;
        }
        ASSERT_EQ(vLines.size(), c.vLinePrefixes.size()) << run.strOut;
        for (std::size_t i = 0; i < vLines.size(); ++i) {
            EXPECT_EQ(vLines[i].compare(0, c.vLinePrefixes[i].size(), c.vLinePrefixes[i]), 0) << vLines[i];
            if (c.vArgs.front() == "--tsv") {
                // The last field is the decode time in microseconds.
                std::string strTime = vLines[i].substr(vLines[i].rfind('\t') + 1);
                EXPECT_FALSE(strTime.empty());
                EXPECT_EQ(strTime.find_first_not_of("0123456789"), std::string::npos) << strTime;
            }
        }
        for (const std::string& strName : c.vNamedOnStderr) EXPECT_NE(run.strErr.find(strName), std::string::npos) << run.strErr;
    }
}

std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> vLines;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        vLines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return vLines;
}

// Files that are no image files, or broken ones, each among good files: every
// file gets its line or its message, in order, and the exit status is 2.
TEST(ScanTool, EveryFileFromOutsideGetsItsLineOrItsMessage) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strGood = WriteSymbolFile(dir, "good.pgm", "good");
    std::vector<std::uint8_t> vGrey(320 * 240, 200);
    const std::string strJpeg = EncodeJpeg(vGrey, 320, 240);
    const auto Write = [&](const std::string& strName, const std::string& strData) {
        std::ofstream((dir / strName), std::ios::binary) << strData;
        return (dir / strName).string();
    };
    struct Case {
        const char* pszWhat;
        EFileKind eKind;  // for the files made by kind
        std::string strFile;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"folder", EFileKind::Folder, (dir / "folder").string(), "not a regular file"},
        {"FIFO without a writer", EFileKind::Fifo, (dir / "fifo").string(), "not a regular file"},
        {"/dev/zero", EFileKind::Missing, "/dev/zero", "not a regular file"},
        {"link to /dev/zero", EFileKind::DeviceLink, (dir / "zero.png").string(), "not a regular file"},
        {"regular file of a gigabyte", EFileKind::Huge, (dir / "huge.png").string(), "too large for an image file"},
        {"unreadable", EFileKind::Unreadable, (dir / "secret.png").string(), "permission denied"},
        {"missing", EFileKind::Missing, (dir / "missing.png").string(), "no such file"},
        {"truncated JPEG", EFileKind::Missing, Write("cut.jpg", strJpeg.substr(0, strJpeg.size() / 2)), "damaged JPEG file"},
        {"small JPEG claiming 8192 x 8192", EFileKind::Missing, Write("claims.jpg", WithJpegSize(strJpeg, 8192, 8192)),
         "damaged JPEG file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        if (c.strFile.rfind(dir.string(), 0) == 0 && c.eKind != EFileKind::Missing) {
            ASSERT_TRUE(MakeFileOfKind(c.eKind, c.strFile));
        }
        const CRun run = RunScan(dir, {"--tsv", strGood, c.strFile, strGood}, true);
        EXPECT_EQ(run.nExit, 2);
        const std::vector<std::string> vLines = Lines(run.strOut);
        ASSERT_EQ(vLines.size(), 4u) << run.strOut;
        EXPECT_EQ(vLines[0].rfind(strGood + "\tQR\tgood\t", 0), 0u) << vLines[0];
        EXPECT_EQ(vLines[1].rfind("moxel-scan: " + c.strFile + ": " + c.pszMessage, 0), 0u) << vLines[1];
        EXPECT_EQ(vLines[2].rfind(strGood + "\tQR\tgood\t", 0), 0u) << vLines[2];
        EXPECT_EQ(vLines[3], "moxel-scan: 1 of 3 file(s) could not be read");
    }
}

TEST(ScanTool, AMixOfFilesEndsInOrderWithExitStatus2) {
    CTempDeviceRoot temp;
    const std::filesystem::path dir = temp.Path();
    const std::string strGood = WriteSymbolFile(dir, "good.pgm", "good");
    const std::string strFolder = (dir / "folder").string(), strFifo = (dir / "fifo").string();
    ASSERT_TRUE(MakeFileOfKind(EFileKind::Folder, strFolder));
    ASSERT_TRUE(MakeFileOfKind(EFileKind::Fifo, strFifo));
    const CRun run = RunScan(dir, {strGood, strFolder, strFifo, "/dev/zero", strGood}, true);
    EXPECT_EQ(run.nExit, 2);
    const std::vector<std::string> vLines = Lines(run.strOut);
    const std::vector<std::string> vExpected = {
        strGood + ": QR: good (",
        "moxel-scan: " + strFolder + ": not a regular file",
        "moxel-scan: " + strFifo + ": not a regular file",
        "moxel-scan: /dev/zero: not a regular file",
        strGood + ": QR: good (",
        "moxel-scan: 3 of 5 file(s) could not be read",
    };
    ASSERT_EQ(vLines.size(), vExpected.size()) << run.strOut;
    for (std::size_t i = 0; i < vLines.size(); ++i) EXPECT_EQ(vLines[i].rfind(vExpected[i], 0), 0u) << vLines[i];
}

TEST(ScanTool, FileNamesAreEscapedInTsv) {
    CTempDeviceRoot temp;
    const std::string strOdd = WriteSymbolFile(temp.Path(), "tab\tnew\nline\\.pgm", "odd");
    const CRun run = RunScan(temp.Path(), {"--tsv", strOdd});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    const std::vector<std::string> vLines = Lines(run.strOut);
    ASSERT_EQ(vLines.size(), 1u) << run.strOut;
    EXPECT_EQ(vLines[0].rfind((temp.Path() / "tab\\tnew\\nline\\\\.pgm").string() + "\tQR\todd\t", 0), 0u)
        << vLines[0];
}

}  // namespace
