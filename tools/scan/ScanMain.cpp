// moxel-scan: the recognition core on image files.
//
//   moxel-scan [--tsv] FILE...
//
// Each file is read as luminance and goes through the recognition worker's
// per-frame order. With --tsv one line per file: FILE, FORMAT, TEXT (backslash,
// tab, newline and CR escaped) and the decode time in microseconds, tab-separated.
// Exit status 0 when every file decoded, 1 when some did not, 2 on a usage error
// or when a file could not be read (each such file is named on standard error).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/image/ImageFile.h"
#include "tools/scan/FrameScanner.h"

namespace {

constexpr int kExitAllDecoded = 0;
constexpr int kExitSomeNotDecoded = 1;
constexpr int kExitTrouble = 2;

std::string EscapeField(const std::string& str) {
    std::string strOut;
    strOut.reserve(str.size());
    for (char c : str) {
        switch (c) {
            case '\\': strOut += "\\\\"; break;
            case '\t': strOut += "\\t"; break;
            case '\n': strOut += "\\n"; break;
            case '\r': strOut += "\\r"; break;
            default: strOut += c; break;
        }
    }
    return strOut;
}

void PrintUsage() { std::fprintf(stderr, "usage: moxel-scan [--tsv] FILE...\n"); }

}  // namespace

int main(int argc, char** argv) {
    bool bTsv = false;
    std::vector<std::string> vFiles;
    bool bOptionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        if (!bOptionsDone && strArg == "--") {
            bOptionsDone = true;
        } else if (!bOptionsDone && strArg == "--tsv") {
            bTsv = true;
        } else if (!bOptionsDone && strArg.size() > 1 && strArg[0] == '-') {
            std::fprintf(stderr, "moxel-scan: unknown option %s\n", strArg.c_str());
            PrintUsage();
            return kExitTrouble;
        } else {
            vFiles.push_back(strArg);
        }
    }
    if (vFiles.empty()) {
        PrintUsage();
        return kExitTrouble;
    }

    CFrameScanner scanner;
    int nUnreadable = 0, nUndecoded = 0;
    for (const std::string& strFile : vFiles) {
        CLuminanceImage image;
        std::string strError;
        if (!LoadLuminanceImage(strFile, &image, strError)) {
            std::fprintf(stderr, "moxel-scan: %s: %s\n", strFile.c_str(), strError.c_str());
            ++nUnreadable;
            continue;
        }
        CScanResult result;
        auto tStart = std::chrono::steady_clock::now();
        bool bDecoded = scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result);
        auto tEnd = std::chrono::steady_clock::now();
        long long nMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(tEnd - tStart).count();
        if (!bDecoded) ++nUndecoded;
        if (bTsv) {
            std::printf("%s\t%s\t%s\t%lld\n", strFile.c_str(), ScanFormatName(result.m_eFormat),
                        EscapeField(result.m_strText).c_str(), nMicroseconds);
        } else if (bDecoded) {
            std::printf("%s: %s: %s (%lld us)\n", strFile.c_str(), ScanFormatName(result.m_eFormat),
                        result.m_strText.c_str(), nMicroseconds);
        } else {
            std::printf("%s: no code found (%lld us)\n", strFile.c_str(), nMicroseconds);
        }
    }
    std::fflush(stdout);
    if (nUnreadable > 0) {
        std::fprintf(stderr, "moxel-scan: %d of %zu file(s) could not be read\n", nUnreadable, vFiles.size());
        return kExitTrouble;
    }
    return nUndecoded == 0 ? kExitAllDecoded : kExitSomeNotDecoded;
}
