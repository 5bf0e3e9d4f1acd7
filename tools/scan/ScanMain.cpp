// moxel-scan: the recognition core on image files.
//
//   moxel-scan [--tsv] [--item] FILE...
//
// Each file is read as luminance and goes through the recognition worker's
// per-frame order. With --tsv one line per file: FILE, FORMAT, TEXT (backslash,
// tab, newline and CR escaped) and the decode time in microseconds, tab-separated.
// --item adds what the scanner would make of the code: the content item's type
// label, its action label (empty when it has none), its actions mask as a number
// and its display text, escaped like the text; four empty columns when nothing
// was decoded.
// Exit status 0 when every file decoded, 1 when some did not, 2 on a usage error
// or when a file could not be read (each such file is named on standard error).

#include <chrono>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "content/Classifier.h"
#include "content/WideText.h"
#include "platform/image/ImageFile.h"
#include "recognition/FrameScanner.h"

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

void PrintUsage() { std::fprintf(stderr, "usage: moxel-scan [--tsv] [--item] FILE...\n"); }

// The content item of a decoded code, as the recognition worker would make it.
std::unique_ptr<CTaggedData> MakeResultItem(CFrameScanner& scanner, const CScanResult& result) {
    switch (result.m_eFormat) {
        case EScanFormat::QR: return ClassifyText(scanner.Reader().m_pText.get());
        case EScanFormat::EAN13:
        case EScanFormat::UPCA: return MakeEanItem(AsciiToWide(result.m_strText).c_str());
        case EScanFormat::None: break;
    }
    return nullptr;
}

// A display text of several lines, its later lines indented under the first.
std::string IndentLines(const std::string& str) {
    std::string strOut;
    for (std::size_t i = 0; i < str.size(); ++i) {
        if (str[i] == '\r' && i + 1 < str.size() && str[i + 1] == '\n') continue;
        strOut += str[i];
        if (str[i] == '\n') strOut += "    ";
    }
    return strOut;
}

struct CItemColumns {
    std::string m_strType;
    std::string m_strAction;
    std::string m_strActions;
    std::string m_strDisplay;
};

CItemColumns DescribeItem(const CTaggedData* pItem) {
    CItemColumns columns;
    if (pItem == nullptr) return columns;
    auto Text = [](const char16_t* psz) { return psz != nullptr ? ToUtf8(psz) : std::string(); };
    columns.m_strType = Text(pItem->GetTypeLabel());
    columns.m_strAction = Text(pItem->GetActionLabel());
    columns.m_strActions = std::to_string(pItem->m_nActions);
    columns.m_strDisplay = Text(pItem->GetDisplayText());
    return columns;
}

// Loads one image. The image readers refuse what they cannot use; a picture too
// large for the memory left is refused here, where the allocation fails.
bool LoadImage(const std::string& strFile, CLuminanceImage* pImage, std::string& strError) {
    try {
        return LoadLuminanceImage(strFile, pImage, strError);
    } catch (const std::bad_alloc&) {
        strError = "not enough memory for this image";
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool bTsv = false;
    bool bItem = false;
    std::vector<std::string> vFiles;
    bool bOptionsDone = false;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        if (!bOptionsDone && strArg == "--") {
            bOptionsDone = true;
        } else if (!bOptionsDone && strArg == "--tsv") {
            bTsv = true;
        } else if (!bOptionsDone && strArg == "--item") {
            bItem = true;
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
        if (!LoadImage(strFile, &image, strError)) {
            // Whatever was printed before stays ahead of the message.
            std::fflush(stdout);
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
        const std::unique_ptr<CTaggedData> pItem = bItem && bDecoded ? MakeResultItem(scanner, result) : nullptr;
        const CItemColumns item = DescribeItem(pItem.get());
        if (bTsv) {
            std::printf("%s\t%s\t%s\t%lld", EscapeField(strFile).c_str(), ScanFormatName(result.m_eFormat),
                        EscapeField(result.m_strText).c_str(), nMicroseconds);
            if (bItem)
                std::printf("\t%s\t%s\t%s\t%s", item.m_strType.c_str(), item.m_strAction.c_str(),
                            item.m_strActions.c_str(), EscapeField(item.m_strDisplay).c_str());
            std::printf("\n");
        } else if (bDecoded) {
            std::printf("%s: %s: %s (%lld us)\n", strFile.c_str(), ScanFormatName(result.m_eFormat),
                        result.m_strText.c_str(), nMicroseconds);
            if (pItem)
                std::printf("  %s%s%s: %s\n", item.m_strType.c_str(), item.m_strAction.empty() ? "" : ", ",
                            item.m_strAction.c_str(), IndentLines(item.m_strDisplay).c_str());
        } else {
            std::printf("%s: no code found (%lld us)\n", strFile.c_str(), nMicroseconds);
        }
        // Each file's result is out before the next file is read.
        std::fflush(stdout);
    }
    std::fflush(stdout);
    if (nUnreadable > 0) {
        std::fprintf(stderr, "moxel-scan: %d of %zu file(s) could not be read\n", nUnreadable, vFiles.size());
        return kExitTrouble;
    }
    return nUndecoded == 0 ? kExitAllDecoded : kExitSomeNotDecoded;
}
