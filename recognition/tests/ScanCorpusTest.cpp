// The corpora through the per-frame scan that the worker and moxel-scan use: each
// set must decode at least its floor (CorpusFloors.h), no decoded text may differ
// from the truth, and nothing may be decoded where there is no code.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/image/ImageFile.h"
#include "recognition/FrameScanner.h"
#include "recognition/tests/CorpusFloors.h"
#include "tools/testsupport/Corpus.h"

namespace {

// Symbols whose text this reader renders differently by design: byte segments
// are taken as UTF-8 only (these hold Shift JIS), and a kanji segment reads as
// "<SKIPPED>". They count as neither read nor wrong.
const std::set<std::string> s_OtherConventions = {
    "real-qr-2/17.png", "real-qr-2/19.png", "real-qr-2/20.png", "real-qr-2/24.png", "real-qr-2/26.png",
    "real-qr-2/31.png", "real-qr-2-zxing/17.png", "real-qr-2-zxing/19.png", "real-qr-2-zxing/20.png",
    "real-qr-2-zxing/24.png", "real-qr-2-zxing/26.png", "real-qr-2-zxing/31.png",
};

// An EAN text as the manifests give it: the digits without the space that splits
// them into two groups, and without the leading 0 that makes a UPC-A code an
// EAN-13 one. The bars of a UPC-A symbol and of an EAN-13 symbol that starts with
// 0 are the same, so either form names the code.
std::string EanDigits(const std::string& strText) {
    std::string strDigits;
    for (char c : strText)
        if (c != ' ') strDigits += c;
    if (strDigits.size() == 13 && strDigits[0] == '0') strDigits.erase(0, 1);
    return strDigits;
}

bool IsEan(EScanFormat eFormat) { return eFormat == EScanFormat::EAN13 || eFormat == EScanFormat::UPCA; }

// Whether a result names a symbol of this symbology with this text.
bool Names(const CScanResult& result, const std::string& strSymbology, const std::string& strText) {
    if (strSymbology == "qr") return result.m_eFormat == EScanFormat::QR && result.m_strText == strText;
    if (strSymbology == "ean13" || strSymbology == "upca")
        return IsEan(result.m_eFormat) && EanDigits(result.m_strText) == EanDigits(strText);
    return false;
}

// The text of another symbol that the manifest says is in view ("alt-text=" among
// the tags, of the same symbology), or an empty string.
std::string OtherSymbolOf(const CCorpusEntry& entry) { return TagValue(entry.m_strTags, "alt-text"); }

enum class EMatch { Read, Missed, OtherSymbol, OtherConvention, Wrong };

// The one matching rule of the corpus test.
EMatch Match(const CCorpusEntry& entry, bool bDecoded, const CScanResult& result) {
    if (!bDecoded) return EMatch::Missed;
    if (entry.m_strSymbology == "none") return EMatch::Wrong;
    if (Names(result, entry.m_strSymbology, entry.m_strText)) return EMatch::Read;
    const std::string strOther = OtherSymbolOf(entry);
    if (!strOther.empty() && Names(result, entry.m_strSymbology, strOther)) return EMatch::OtherSymbol;
    if (s_OtherConventions.count(entry.m_strFile) != 0) return EMatch::OtherConvention;
    return EMatch::Wrong;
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
        SCOPED_TRACE(entry.m_strFile);
        CLuminanceImage image;
        ASSERT_TRUE(LoadLuminanceImage(strDir + "/" + entry.m_strFile, &image, strError)) << strError;
        CScanResult result;
        const bool bDecoded = scanner.Scan(image.m_vPixels.data(), image.m_nWidth, image.m_nHeight, result);
        switch (Match(entry, bDecoded, result)) {
            case EMatch::Read: ++nDecoded; break;
            case EMatch::OtherSymbol:
                std::printf("other symbol in view: %s read %s\n", entry.m_strFile.c_str(), result.m_strText.c_str());
                break;
            case EMatch::Wrong:
                ADD_FAILURE() << "wrong result " << ScanFormatName(result.m_eFormat) << " \"" << result.m_strText
                              << "\", truth " << entry.m_strSymbology << " \"" << entry.m_strText << "\"";
                break;
            case EMatch::Missed:
            case EMatch::OtherConvention: break;
        }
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

INSTANTIATE_TEST_SUITE_P(Sets, ScanCorpus, testing::ValuesIn(s_CorpusFloors), SetName);

}  // namespace
