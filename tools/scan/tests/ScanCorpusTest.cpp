// The corpora through the same path as moxel-scan: each set must decode at
// least its floor (floors only ever rise), no decoded text may differ from the
// truth, and nothing may be decoded where there is no code.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/image/ImageFile.h"
#include "tools/scan/FrameScanner.h"
#include "tools/testsupport/Corpus.h"

namespace {

struct CSetFloor {
    const char* pszCorpus;  // folder below corpus/
    const char* pszSet;
    int nMinDecoded;
};

// Decoded symbols per set, as reached; raise them when the reader improves. The
// EAN sets keep their floors beside the EAN reader's own tests, which go through
// this same scanner.
const CSetFloor s_Floors[] = {
    {"synthetic", "qr-easy", 25},
    {"synthetic", "qr-rotated", 25},
    {"synthetic", "qr-perspective", 22},
    {"synthetic", "qr-degraded", 21},
    {"synthetic", "qr-inverted", 25},
    {"synthetic", "qr-highversion", 23},
    {"synthetic", "qr-small", 23},
    {"synthetic", "negatives", 0},
    {"real-dev", "real-qr-1", 4},
    {"real-dev", "real-qr-1-zxing", 10},
    {"real-dev", "real-qr-2", 12},
    {"real-dev", "real-qr-2-zxing", 8},
    {"real-dev", "real-qr-3", 7},
    {"real-dev", "real-qr-3-zxing", 18},
    {"real-dev", "real-qr-4", 7},
    {"real-dev", "real-qr-4-zxing", 17},
    {"real-dev", "real-qr-5", 6},
    {"real-dev", "real-qr-5-zxing", 7},
    {"real-dev", "real-qr-6", 7},
    {"real-dev", "real-qr-6-zxing", 7},
    {"real-dev", "real-qr-7", 0},
};

// Symbols whose text this reader renders differently by design: byte segments
// are taken as UTF-8 only (these hold Shift JIS), and a kanji segment reads as
// "<SKIPPED>". Any other difference from the truth is a wrong text.
const std::set<std::string> s_OtherConventions = {
    "real-qr-2/17.png", "real-qr-2/19.png", "real-qr-2/20.png", "real-qr-2/24.png", "real-qr-2/26.png",
    "real-qr-2/31.png", "real-qr-2-zxing/17.png", "real-qr-2-zxing/19.png", "real-qr-2-zxing/20.png",
    "real-qr-2-zxing/24.png", "real-qr-2-zxing/26.png", "real-qr-2-zxing/31.png",
};

// Whether a result names the truth. EAN-13 and UPC-A compare as digits: a UPC-A
// code is an EAN-13 code with a leading 0, and either form names it.
bool SameCode(const CCorpusEntry& entry, const CScanResult& result) {
    if (entry.m_strSymbology == "qr") return result.m_eFormat == EScanFormat::QR && result.m_strText == entry.m_strText;
    if (result.m_eFormat != EScanFormat::EAN13 && result.m_eFormat != EScanFormat::UPCA) return false;
    std::string strText;
    for (char c : result.m_strText)
        if (c != ' ') strText += c;  // shown as two groups of digits
    if (strText.size() == 13 && strText[0] == '0') strText.erase(0, 1);
    std::string strTruth = entry.m_strText;
    if (strTruth.size() == 13 && strTruth[0] == '0') strTruth.erase(0, 1);
    return strText == strTruth;
}

class ScanCorpus : public testing::TestWithParam<CSetFloor> {};

TEST_P(ScanCorpus, MeetsItsFloorWithoutWrongTexts) {
    const CSetFloor& floor = GetParam();
    const std::string strDir = SharedDir() + "/corpus/" + floor.pszCorpus;
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    ASSERT_TRUE(LoadManifest(strDir, vEntries, strError)) << strError;

    CFrameScanner scanner;
    int nTotal = 0, nDecoded = 0;
    for (const CCorpusEntry& entry : vEntries) {
        if (entry.m_strSet != floor.pszSet) continue;
        ++nTotal;
        CLuminanceImage image;
        ASSERT_TRUE(LoadLuminanceImage(strDir + "/" + entry.m_strFile, &image, strError)) << strError;
        CScanResult result;
        if (!scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result)) continue;
        SCOPED_TRACE(entry.m_strFile);
        if (entry.m_strSymbology == "none") {
            ADD_FAILURE() << "decoded \"" << result.m_strText << "\" where there is no code";
            continue;
        }
        if (SameCode(entry, result))
            ++nDecoded;
        else if (s_OtherConventions.count(entry.m_strFile) == 0)
            ADD_FAILURE() << "wrong text \"" << result.m_strText << "\", truth \"" << entry.m_strText << "\"";
    }
    ASSERT_GT(nTotal, 0) << "no files of this set in the manifest";
    RecordProperty("decoded", nDecoded);
    std::printf("%s/%s: %d of %d decoded (floor %d)\n", floor.pszCorpus, floor.pszSet, nDecoded, nTotal,
                floor.nMinDecoded);
    EXPECT_GE(nDecoded, floor.nMinDecoded);
}

std::string SetName(const testing::TestParamInfo<CSetFloor>& info) {
    std::string strName = std::string(info.param.pszCorpus) + "_" + info.param.pszSet;
    for (char& c : strName)
        if (c == '-') c = '_';
    return strName;
}

INSTANTIATE_TEST_SUITE_P(Sets, ScanCorpus, testing::ValuesIn(s_Floors), SetName);

}  // namespace
