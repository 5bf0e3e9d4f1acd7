/*
 * Drives libqrencode to produce symbols and reference figures that do not depend on the decoder
 * under test. EncodeTestSymbol appends the segments in order to one input, encodes it and copies
 * out only the module colours, while ReferenceModuleLayout reads the flag bits beside the colour
 * instead. The other functions pass on the library's specification tables. Objects obtained from
 * the library are released here, and callers receive plain values.
 */
#include "tools/testsupport/QrEncoder.h"

#include <qrencode.h>

#include <string>

// Exported by the library but not declared in its public header: encoding with a
// chosen mask instead of the best-scoring one.
extern "C" QRcode* QRcode_encodeMask(QRinput* input, int mask);

namespace {

QRencodeMode ModeOf(ETestMode eMode) {
    switch (eMode) {
        case ETestMode::Numeric: return QR_MODE_NUM;
        case ETestMode::Alphanumeric: return QR_MODE_AN;
        case ETestMode::Byte: return QR_MODE_8;
        case ETestMode::Kanji: return QR_MODE_KANJI;
        case ETestMode::Eci: return QR_MODE_ECI;
    }
    // Only a value outside the enumeration gets here.
    return QR_MODE_8;
}

}  // namespace

bool EncodeTestSymbol(const std::vector<CTestSegment>& vSegments, int nVersion, int nLevel, int nMask, CTestSymbol& symbol) {
    // The level number is cast as it stands, which relies on QRecLevel counting L, M, Q, H from 0.
    QRinput* pInput = QRinput_new2(nVersion, static_cast<QRecLevel>(nLevel));
    if (pInput == nullptr) return false;
    for (const CTestSegment& segment : vSegments) {
        // An ECI segment holds a decimal number rather than data, so it goes in through a call of
        // its own. It applies to the segments after it, which makes their order matter.
        if (segment.m_eMode == ETestMode::Eci) {
            if (QRinput_appendECIheader(pInput, static_cast<unsigned>(std::stoul(segment.m_strData))) != 0) {
                QRinput_free(pInput);
                return false;
            }
            continue;
        }
        const auto* pData = reinterpret_cast<const unsigned char*>(segment.m_strData.data());
        // The library refuses data that does not suit the mode, such as letters in a numeric
        // segment.
        if (QRinput_append(pInput, ModeOf(segment.m_eMode), static_cast<int>(segment.m_strData.size()), pData) != 0) {
            QRinput_free(pInput);
            return false;
        }
    }
    QRcode* pCode = QRcode_encodeMask(pInput, nMask);
    // The finished symbol does not refer to the input, so the input can go before the result is
    // checked.
    QRinput_free(pInput);
    if (pCode == nullptr) return false;
    // The library moves up to a larger version when the data does not fit the requested one. Such
    // a symbol is refused, and the caller's symbol stays untouched.
    const bool bExact = pCode->version == nVersion;
    if (bExact) {
        symbol.m_nVersion = pCode->version;
        symbol.m_nDimension = pCode->width;
        const std::size_t nSize = static_cast<std::size_t>(pCode->width) * static_cast<std::size_t>(pCode->width);
        symbol.m_vModules.resize(nSize);
        // Bit 0 is the colour; the higher bits say what the module is for.
        for (std::size_t i = 0; i < nSize; ++i) symbol.m_vModules[i] = pCode->data[i] & 1;
    }
    QRcode_free(pCode);
    return bExact;
}

// Exported by the library for its own use, declared here as it defines them.
extern "C" void QRspec_getEccSpec(int version, QRecLevel level, int blockShape[5]);
extern "C" unsigned int QRspec_getFormatInfo(int mask, QRecLevel level);
extern "C" int QRspec_getRemainder(int version);

CReferenceBlocks ReferenceBlocks(int nVersion, int nLevel) {
    // The library's order is count and data codewords of the first group, error-correction
    // codewords per block, then count and data codewords of the second group. Where all blocks are
    // alike, the last two are 0.
    int anShape[5] = {};
    QRspec_getEccSpec(nVersion, static_cast<QRecLevel>(nLevel), anShape);
    CReferenceBlocks blocks;
    blocks.m_nShortBlocks = anShape[0];
    blocks.m_nShortData = anShape[1];
    blocks.m_nEccPerBlock = anShape[2];
    blocks.m_nLongBlocks = anShape[3];
    blocks.m_nLongData = anShape[4];
    return blocks;
}

unsigned ReferenceFormatWord(int nMask, int nLevel) {
    return QRspec_getFormatInfo(nMask, static_cast<QRecLevel>(nLevel));
}

int ReferenceRemainderBits(int nVersion) {
    return QRspec_getRemainder(nVersion);
}

std::vector<ETestModule> ReferenceModuleLayout(int nVersion) {
    // The encoder's flag bits beside the colour of each module.
    constexpr unsigned kFormat = 0x04, kVersion = 0x08, kTiming = 0x10, kAlignment = 0x20, kFinder = 0x40;
    constexpr unsigned kNonData = 0x80;  // set on every function module; alone only on the dark module
    std::vector<ETestModule> vLayout;
    // The content only has to fit, and one byte does in every version. Level and mask alter
    // colours and not which module serves which purpose, so one symbol stands for the whole
    // version.
    QRcode* pCode = QRcode_encodeString("1", nVersion, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (pCode == nullptr) return vLayout;
    // Version 0 asks the library to choose, so the symbol comes back with another number and the
    // layout stays empty.
    if (pCode->version == nVersion) {
        const std::size_t nSize = static_cast<std::size_t>(pCode->width) * static_cast<std::size_t>(pCode->width);
        vLayout.resize(nSize);
        for (std::size_t i = 0; i < nSize; ++i) {
            const unsigned nFlags = pCode->data[i];
            // The order of the tests matters because kNonData accompanies the other flags: a
            // version module, 0x88 plus colour, would pass for format information if that test
            // came first. The dark module, 0x81, falls through to it.
            if (nFlags & (kFinder | kAlignment | kTiming))
                vLayout[i] = ETestModule::Function;
            else if (nFlags & kVersion)
                vLayout[i] = ETestModule::Version;
            else if (nFlags & (kFormat | kNonData))
                vLayout[i] = ETestModule::Format;
            else
                vLayout[i] = ETestModule::Data;
        }
    }
    QRcode_free(pCode);
    return vLayout;
}
