// moxel-scan: the recognition core on image files.
//
//   moxel-scan [--tsv | --json] [--item] [--format qr|ean] FILE...
//
// Each file is read as luminance and goes through the recognition worker's
// per-frame order; "-" reads one image from standard input. Without options one
// line per file for a person. With --tsv one line per file: FILE, FORMAT, TEXT
// (backslash, tab, newline and CR escaped, in FILE too) and the decode time in
// microseconds, tab-separated. --item adds what the scanner would make of the
// code: the content item's type label, its action label (empty when it has
// none), its actions mask as a number and its display text, escaped like the
// text; four empty columns when nothing was decoded. --json prints one JSON array
// with an object per file: its format, text, corners, the version and level of a
// QR symbol, the time, and with --item the item. --format limits the readers.
// Exit status 0 when every file decoded, 1 when some did not, 2 on a usage error
// or when a file could not be read (each such file is named on standard error).

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/Utf.h"
#include "content/Classifier.h"
#include "content/WideText.h"
#include "platform/image/ImageFile.h"
#include "recognition/FrameScanner.h"

namespace {

constexpr int kExitAllDecoded = 0;
constexpr int kExitSomeNotDecoded = 1;
constexpr int kExitTrouble = 2;

// The name that stands for standard input among the files.
const std::string s_strStandardInput = "-";

enum class EOutput { Text, Tsv, Json };

struct COptions {
    EOutput eOutput = EOutput::Text;
    bool bItem = false;
    bool bQR = true;
    bool bEAN = true;
    bool bHelp = false;
    bool bVersion = false;
    std::vector<std::string> vFiles;
};

const char s_szUsage[] =
    "usage: moxel-scan [--tsv | --json] [--item] [--format qr|ean] FILE...\n"
    "Reads QR codes and EAN-13 / UPC-A barcodes in PNG, JPEG and PGM images.\n"
    "\n"
    "  FILE            an image file; - reads one image from standard input\n"
    "  --tsv           one line per file: FILE, FORMAT, TEXT, MICROSECONDS, tab-separated\n"
    "  --json          a JSON array with one object per file: format, text, corners,\n"
    "                  QR version and level, microseconds\n"
    "  --item          add the content item the scanner would make of each code\n"
    "  --format qr     read QR codes only; --format ean: EAN-13 and UPC-A only\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 when every file decoded, 1 when some did not, 2 on a usage error\n"
    "or when a file could not be read.\n";

bool UsageError(const std::string& strWhat) {
    std::fprintf(stderr, "moxel-scan: %s\n%s", strWhat.c_str(), s_szUsage);
    return false;
}

bool SetFormat(const std::string& strFormat, COptions& options) {
    if (strFormat != "qr" && strFormat != "ean") return UsageError("--format takes qr or ean, not \"" + strFormat + "\"");
    options.bQR = strFormat == "qr";
    options.bEAN = strFormat == "ean";
    return true;
}

// False on a usage error, which it has reported.
bool ParseArguments(int argc, char** argv, COptions& options) {
    bool bOptionsDone = false;
    bool bTsv = false, bJson = false;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bOption = !bOptionsDone && strArg.size() > 1 && strArg[0] == '-';
        if (!bOption) {
            options.vFiles.push_back(strArg);
        } else if (strArg == "--") {
            bOptionsDone = true;
        } else if (strArg == "--tsv") {
            bTsv = true;
        } else if (strArg == "--json") {
            bJson = true;
        } else if (strArg == "--item") {
            options.bItem = true;
        } else if (strArg == "--help" || strArg == "-h") {
            options.bHelp = true;
        } else if (strArg == "--version") {
            options.bVersion = true;
        } else if (strArg == "--format") {
            if (i + 1 >= argc) return UsageError("--format needs qr or ean");
            if (!SetFormat(argv[++i], options)) return false;
        } else if (strArg.rfind("--format=", 0) == 0) {
            if (!SetFormat(strArg.substr(9), options)) return false;
        } else {
            return UsageError("unknown option " + strArg);
        }
    }
    if (options.bHelp || options.bVersion) return true;
    if (bTsv && bJson) return UsageError("--tsv and --json cannot be combined");
    options.eOutput = bJson ? EOutput::Json : bTsv ? EOutput::Tsv : EOutput::Text;
    if (options.vFiles.empty()) return UsageError("no files");
    int nStandardInput = 0;
    for (const std::string& strFile : options.vFiles) nStandardInput += strFile == s_strStandardInput;
    if (nStandardInput > 1) return UsageError("standard input (-) can be read only once");
    return true;
}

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

// A JSON string. File names may hold bytes that are no UTF-8: each ill-formed
// sequence becomes U+FFFD, as JSON text must be Unicode.
std::string JsonString(const std::string& str) {
    const std::string strUtf8 = Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(str));
    std::string strOut = "\"";
    for (char c : strUtf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': strOut += "\\\""; break;
            case '\\': strOut += "\\\\"; break;
            case '\n': strOut += "\\n"; break;
            case '\r': strOut += "\\r"; break;
            case '\t': strOut += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char szEscape[8];
                    std::snprintf(szEscape, sizeof szEscape, "\\u%04x", u);
                    strOut += szEscape;
                } else {
                    strOut += c;
                }
        }
    }
    return strOut + "\"";
}

// The content item of a decoded code, as the recognition worker would make it.
std::unique_ptr<CTaggedData> MakeResultItem(const CFrameScanner& scanner, const CScanResult& result) {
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
    bool m_bItem = false;
    std::string m_strType;
    std::string m_strAction;
    std::string m_strActions;
    std::string m_strDisplay;
};

CItemColumns DescribeItem(const CTaggedData* pItem) {
    CItemColumns columns;
    if (pItem == nullptr) return columns;
    auto Text = [](const char16_t* psz) { return psz != nullptr ? ToUtf8(psz) : std::string(); };
    columns.m_bItem = true;
    columns.m_strType = Text(pItem->GetTypeLabel());
    columns.m_strAction = Text(pItem->GetActionLabel());
    columns.m_strActions = std::to_string(pItem->m_nActions);
    columns.m_strDisplay = Text(pItem->GetDisplayText());
    return columns;
}

// One file's outcome, as the chosen output shows it.
struct CFileOutcome {
    const std::string* pFile;
    bool bDecoded;
    const CScanResult* pResult;
    long long nMicroseconds;
    const CItemColumns* pItem;  // null without --item
};

void PrintText(const CFileOutcome& o) {
    if (!o.bDecoded) {
        std::printf("%s: no code found (%lld us)\n", o.pFile->c_str(), o.nMicroseconds);
        return;
    }
    std::printf("%s: %s: %s (%lld us)\n", o.pFile->c_str(), ScanFormatName(o.pResult->m_eFormat),
                o.pResult->m_strText.c_str(), o.nMicroseconds);
    if (o.pItem != nullptr && o.pItem->m_bItem)
        std::printf("  %s%s%s: %s\n", o.pItem->m_strType.c_str(), o.pItem->m_strAction.empty() ? "" : ", ",
                    o.pItem->m_strAction.c_str(), IndentLines(o.pItem->m_strDisplay).c_str());
}

void PrintTsv(const CFileOutcome& o) {
    std::printf("%s\t%s\t%s\t%lld", EscapeField(*o.pFile).c_str(), ScanFormatName(o.pResult->m_eFormat),
                EscapeField(o.pResult->m_strText).c_str(), o.nMicroseconds);
    if (o.pItem != nullptr)
        std::printf("\t%s\t%s\t%s\t%s", o.pItem->m_strType.c_str(), o.pItem->m_strAction.c_str(),
                    o.pItem->m_strActions.c_str(), EscapeField(o.pItem->m_strDisplay).c_str());
    std::printf("\n");
}

std::string JsonCorners(const CScanResult& result) {
    if (!result.m_bCorners) return "null";
    std::string str = "[";
    for (int i = 0; i < 4; ++i) {
        const CScanPoint& pt = result.m_ptCorners[i];
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) return "null";
        char szPoint[64];
        std::snprintf(szPoint, sizeof szPoint, "%s[%.1f, %.1f]", i == 0 ? "" : ", ", pt.x, pt.y);
        str += szPoint;
    }
    return str + "]";
}

std::string JsonItem(const CItemColumns& item) {
    if (!item.m_bItem) return "null";
    return "{\"type\": " + JsonString(item.m_strType) + ", \"action\": " + JsonString(item.m_strAction) +
           ", \"actions\": " + item.m_strActions + ", \"display\": " + JsonString(item.m_strDisplay) + "}";
}

// The objects of the array, one per file; bFirst tells whether a separator is due.
void PrintJsonObject(const std::string& strBody, bool& bFirst) {
    std::printf("%s  {%s}", bFirst ? "" : ",\n", strBody.c_str());
    bFirst = false;
}

void PrintJson(const CFileOutcome& o, bool& bFirst) {
    const CScanResult& result = *o.pResult;
    std::string strBody = "\"file\": " + JsonString(*o.pFile) + ", \"format\": \"" + ScanFormatName(result.m_eFormat) +
                          "\", \"text\": " + JsonString(result.m_strText) + ", \"corners\": " + JsonCorners(result);
    if (result.m_eFormat == EScanFormat::QR)
        strBody += ", \"version\": " + std::to_string(result.m_nVersion) + ", \"level\": \"" + result.m_cLevel + "\"";
    strBody += ", \"microseconds\": " + std::to_string(o.nMicroseconds);
    if (o.pItem != nullptr) strBody += ", \"item\": " + JsonItem(*o.pItem);
    PrintJsonObject(strBody, bFirst);
}

// Loads one image. The image readers refuse what they cannot use; a picture too
// large for the memory left is refused here, where the allocation fails.
bool LoadImage(const std::string& strFile, CLuminanceImage* pImage, std::string& strError) {
    try {
        if (strFile == s_strStandardInput) return ReadLuminanceImage(STDIN_FILENO, pImage, strError);
        return LoadLuminanceImage(strFile, pImage, strError);
    } catch (const std::bad_alloc&) {
        strError = "not enough memory for this image";
        return false;
    }
}

int ScanFiles(const COptions& options) {
    CFrameScanner scanner;
    scanner.LimitTo(options.bQR, options.bEAN);
    int nUnreadable = 0, nUndecoded = 0;
    bool bFirstObject = true;
    if (options.eOutput == EOutput::Json) std::printf("[\n");
    for (const std::string& strFile : options.vFiles) {
        CLuminanceImage image;
        std::string strError;
        if (!LoadImage(strFile, &image, strError)) {
            if (options.eOutput == EOutput::Json)
                PrintJsonObject("\"file\": " + JsonString(strFile) + ", \"error\": " + JsonString(strError), bFirstObject);
            // Whatever was printed before stays ahead of the message.
            std::fflush(stdout);
            std::fprintf(stderr, "moxel-scan: %s: %s\n", strFile.c_str(), strError.c_str());
            ++nUnreadable;
            continue;
        }
        CScanResult result;
        const auto tStart = std::chrono::steady_clock::now();
        const bool bDecoded = scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result);
        const auto tEnd = std::chrono::steady_clock::now();
        if (!bDecoded) ++nUndecoded;
        if (bDecoded && options.eOutput == EOutput::Json)
            scanner.LocateSymbol(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result);
        const std::unique_ptr<CTaggedData> pItem = options.bItem && bDecoded ? MakeResultItem(scanner, result) : nullptr;
        const CItemColumns item = DescribeItem(pItem.get());
        const CFileOutcome outcome = {&strFile, bDecoded, &result,
                                      std::chrono::duration_cast<std::chrono::microseconds>(tEnd - tStart).count(),
                                      options.bItem ? &item : nullptr};
        switch (options.eOutput) {
            case EOutput::Text: PrintText(outcome); break;
            case EOutput::Tsv: PrintTsv(outcome); break;
            case EOutput::Json: PrintJson(outcome, bFirstObject); break;
        }
        // Each file's result is out before the next file is read.
        std::fflush(stdout);
    }
    if (options.eOutput == EOutput::Json) std::printf("%s]\n", bFirstObject ? "" : "\n");
    std::fflush(stdout);
    if (nUnreadable > 0) {
        std::fprintf(stderr, "moxel-scan: %d of %zu file(s) could not be read\n", nUnreadable, options.vFiles.size());
        return kExitTrouble;
    }
    return nUndecoded == 0 ? kExitAllDecoded : kExitSomeNotDecoded;
}

}  // namespace

int main(int argc, char** argv) {
    COptions options;
    if (!ParseArguments(argc, argv, options)) return kExitTrouble;
    if (options.bHelp) {
        std::fputs(s_szUsage, stdout);
        return kExitAllDecoded;
    }
    if (options.bVersion) {
        std::printf("moxel-scan %s\n", MOXEL_VERSION);
        return kExitAllDecoded;
    }
    return ScanFiles(options);
}
