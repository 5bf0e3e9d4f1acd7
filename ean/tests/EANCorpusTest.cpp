// Decode rates of the EAN reader on the shared corpora, each set held to a floor
// that may only rise, and no wrong code anywhere.

#include "platform/image/ImageFile.h"
#include "tools/scan/FrameScanner.h"
#include "tools/testsupport/Corpus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The digits of a result text as the manifests give them: 13 for EAN-13, 12 for
// UPC-A (whose text is shown as 6 + 6 digits).
std::string DigitsOf(const std::string& strText) {
    std::string strDigits;
    for (char c : strText)
        if (c != ' ') strDigits += c;
    return strDigits;
}

// The text of another symbol that the manifest says is in view ("alt-text=" among
// the tags), or an empty string.
std::string OtherSymbolOf(const CCorpusEntry& entry) {
    static const std::string s_strKey = "alt-text=";
    const std::string strTags = "," + entry.m_strTags + ",";
    const std::size_t nAt = strTags.find("," + s_strKey);
    if (nAt == std::string::npos) return {};
    const std::size_t nFrom = nAt + 1 + s_strKey.size();
    return strTags.substr(nFrom, strTags.find(',', nFrom) - nFrom);
}

struct SetTally {
    int m_nFiles = 0;
    int m_nRead = 0;
    int m_nWrong = 0;
    int m_nOther = 0;  // another symbol in view, read correctly instead
};

// Each frame goes through the same per-frame order as moxel-scan. A QR result on a
// negative is the QR reader's business and not counted here.
std::map<std::string, SetTally> RunCorpus(const std::string& strFolder) {
    std::map<std::string, SetTally> tallies;
    const std::string strDir = SharedDir() + "/corpus/" + strFolder;
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    EXPECT_TRUE(LoadManifest(strDir, vEntries, strError)) << strError;
    CFrameScanner scanner;
    for (const CCorpusEntry& entry : vEntries) {
        const bool bNone = entry.m_strSymbology == "none";
        const EScanFormat eExpected = entry.m_strSymbology == "upca" ? EScanFormat::UPCA : EScanFormat::EAN13;
        if (!bNone && entry.m_strSymbology != "ean13" && entry.m_strSymbology != "upca") continue;
        CLuminanceImage image;
        if (!LoadLuminanceImage(strDir + "/" + entry.m_strFile, &image, strError)) {
            ADD_FAILURE() << entry.m_strFile << ": " << strError;
            continue;
        }
        SetTally& tally = tallies[entry.m_strSet];
        ++tally.m_nFiles;
        CScanResult result;
        if (!scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result)) continue;
        if (bNone && result.m_eFormat == EScanFormat::QR) continue;
        const std::string strDigits = DigitsOf(result.m_strText);
        if (!bNone && result.m_eFormat == eExpected && strDigits == entry.m_strText) {
            ++tally.m_nRead;
        } else if (!bNone && !OtherSymbolOf(entry).empty() && strDigits == OtherSymbolOf(entry)) {
            // A frame with two codes in view: the one read is there too. Neither
            // read nor wrong.
            ++tally.m_nOther;
            std::printf("other symbol: %s read %s\n", entry.m_strFile.c_str(), result.m_strText.c_str());
        } else {
            ++tally.m_nWrong;
            std::printf("wrong: %s read %s %s\n", entry.m_strFile.c_str(), ScanFormatName(result.m_eFormat),
                        result.m_strText.c_str());
        }
    }
    return tallies;
}

// Codes that must be read in a set; raise a floor when the reader gets better.
struct Floor {
    const char* pszSet;
    int nRead;
};

void CheckFloors(const std::map<std::string, SetTally>& tallies, const Floor* pFloors, std::size_t nFloors) {
    for (const auto& [strSet, tally] : tallies)
        std::printf("%-28s %3d / %3d read, %d wrong, %d other symbol\n", strSet.c_str(), tally.m_nRead, tally.m_nFiles,
                    tally.m_nWrong, tally.m_nOther);
    for (std::size_t i = 0; i < nFloors; ++i) {
        SCOPED_TRACE(pFloors[i].pszSet);
        auto it = tallies.find(pFloors[i].pszSet);
        ASSERT_NE(it, tallies.end());
        EXPECT_GE(it->second.m_nRead, pFloors[i].nRead);
    }
    for (const auto& [strSet, tally] : tallies) EXPECT_EQ(tally.m_nWrong, 0) << strSet;
}

TEST(EANCorpus, SyntheticSetsKeepTheirFloors) {
    static const Floor s_floors[] = {
        {"ean-easy", 25}, {"ean-rotated", 23}, {"ean-degraded", 17}, {"negatives", 0},
    };
    CheckFloors(RunCorpus("synthetic"), s_floors, std::size(s_floors));
}

// The add-on sets hold codes with a two- or five-digit add-on: the main code is
// what must be read.
TEST(EANCorpus, PhotographsKeepTheirFloors) {
    static const Floor s_floors[] = {
        {"real-ean13-1", 5},        {"real-ean13-1-zxing", 12}, {"real-ean13-2", 1},
        {"real-ean13-2-zxing", 8},  {"real-ean13-3", 3},        {"real-ean13-3-zxing", 28},
        {"real-ean13-4", 1},        {"real-ean13-4-zxing", 2},  {"real-ean13-5-zxing", 0},
        {"real-ean13-addon-1", 1},  {"real-ean13-addon-1-zxing", 0},
        {"real-upca-1", 2},         {"real-upca-1-zxing", 9},   {"real-upca-2", 5},
        {"real-upca-2-zxing", 14},  {"real-upca-3", 2},         {"real-upca-3-zxing", 5},
        {"real-upca-4", 2},         {"real-upca-4-zxing", 2},   {"real-upca-5", 4},
        {"real-upca-5-zxing", 9},   {"real-upca-6-zxing", 0},   {"real-upca-addon-1", 2},
    };
    CheckFloors(RunCorpus("real-dev"), s_floors, std::size(s_floors));
}

}  // namespace
