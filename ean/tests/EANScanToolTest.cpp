// moxel-scan on barcode image files as a user makes them: codes drawn without
// noise, bars exactly upright (a file, a screen, a label printer's preview), in
// both colourings, and pictures that hold no code.

#include "tools/testsupport/EANRender.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Draws test pictures, writes them as PGM files and passes them all to one run of the scanner
// program, whose printed lines are then checked. A first loop over the case table renders or fills
// each picture and adds its path to the command; a second loop over the same table looks for the
// line each file should give. WritePgm's stream closes on return, so the pixels are written out
// before the program starts.
std::string WritePgm(const std::filesystem::path& path, const std::vector<std::uint8_t>& vPixels, int nWidth,
                     int nHeight) {
    std::ofstream file(path, std::ios::binary);
    file << "P5\n" << nWidth << " " << nHeight << "\n255\n";
    file.write(reinterpret_cast<const char*>(vPixels.data()), static_cast<std::streamsize>(vPixels.size()));
    return path.string();
}

TEST(EANScanTool, NoiseFreeUprightCodesReadInBothColourings) {
    CTempDeviceRoot temp;
    struct Case {
        const char* pszFile;
        const char* pszDigits;  // empty: a uniform picture of the grey below
        bool bInverted;
        float fModule;
        std::uint8_t nGrey;
        const char* pszLine;  // what moxel-scan prints, without the time
    };
    // The UPCA rows give 13 digits with a leading zero, and the expected line lacks that zero:
    // 0036000291452 is printed as 036000 291452.
    static const Case s_cases[] = {
        {"ean13.pgm", "5901234123457", false, 2.0f, 0, "EAN13\t5901234 123457"},
        {"ean13-inverted.pgm", "5901234123457", true, 2.0f, 0, "EAN13\t5901234 123457"},
        {"upca.pgm", "0036000291452", false, 3.0f, 0, "UPCA\t036000 291452"},
        {"upca-inverted.pgm", "0036000291452", true, 3.0f, 0, "UPCA\t036000 291452"},
        {"grey.pgm", "", false, 0.0f, 128, "NONE\t"},
        {"black.pgm", "", false, 0.0f, 0, "NONE\t"},
        {"white.pgm", "", false, 0.0f, 255, "NONE\t"},
    };
    constexpr int kWidth = 400;
    constexpr int kHeight = 240;
    std::string strCommand = std::string("'") + MOXEL_SCAN_PROGRAM + "' --tsv";
    for (const Case& c : s_cases) {
        std::vector<std::uint8_t> vPixels(kWidth * kHeight, c.nGrey);
        if (*c.pszDigits != '\0') {
            CEANRenderOptions options;
            options.m_nWidth = kWidth;
            options.m_nHeight = kHeight;
            options.m_fModule = c.fModule;
            // Bar height grows with the module width: 80 pixels at 2.0 and 120 at 3.0, both within
            // the 240 rows.
            options.m_fBarHeight = 40.0f * c.fModule;
            options.m_nNoise = 0;
            options.m_bInverted = c.bInverted;
            options.m_nSurround = c.bInverted ? options.m_nDark : options.m_nLight;
            vPixels = RenderEAN(EANModules(c.pszDigits), options);
        }
        strCommand += " '" + WritePgm(temp.Path() / c.pszFile, vPixels, kWidth, kHeight) + "'";
    }
    const std::filesystem::path pathOut = temp.Path() / "out.txt";
    strCommand += " >'" + pathOut.string() + "' 2>/dev/null </dev/null";
    const int nStatus = std::system(strCommand.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so a failed start of the shell or death
    // by a signal must stop the test here.
    ASSERT_TRUE(nStatus != -1 && WIFEXITED(nStatus));
    EXPECT_EQ(WEXITSTATUS(nStatus), 1);  // some files hold no code
    const std::string strOut = ReadWholeFile(pathOut);
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.pszFile);
        // The path in front ties a result to its own file; otherwise one NONE line would satisfy
        // all three plain pictures.
        const std::string strPrefix = (temp.Path() / c.pszFile).string() + "\t" + c.pszLine;
        EXPECT_NE(strOut.find(strPrefix), std::string::npos) << strOut;
    }
}

}  // namespace
