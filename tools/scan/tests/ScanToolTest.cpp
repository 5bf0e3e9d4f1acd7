// moxel-scan run as a program on real files: output lines, escaping and exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/testsupport/Corpus.h"
#include "tools/testsupport/QrEncoder.h"
#include "tools/testsupport/SymbolImage.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

struct CRun {
    int nExit = -1;
    std::string strOut, strErr;
};

// Runs moxel-scan with the arguments (each quoted) and collects what it printed.
CRun RunScan(const std::filesystem::path& dirTemp, const std::vector<std::string>& vArgs) {
    std::string strCommand = std::string("'") + MOXEL_SCAN_PROGRAM + "'";
    for (const std::string& strArg : vArgs) strCommand += " '" + strArg + "'";
    std::filesystem::path pathOut = dirTemp / "out.txt", pathErr = dirTemp / "err.txt";
    strCommand += " >'" + pathOut.string() + "' 2>'" + pathErr.string() + "' </dev/null";
    CRun run;
    int nStatus = std::system(strCommand.c_str());
    if (nStatus != -1 && WIFEXITED(nStatus)) run.nExit = WEXITSTATUS(nStatus);
    run.strOut = ReadWholeFile(pathOut);
    run.strErr = ReadWholeFile(pathErr);
    return run;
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

}  // namespace
