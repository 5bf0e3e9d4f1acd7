#pragma once
// The decoding stages of the QR reader as free functions on plain buffers, so that
// each can be run on its own: the function map, format information and data masks,
// the codeword walk and the error-correction blocks, and the segment parser.
// CQRCode::Decode runs them in order on its module matrix. Module matrices are
// N x N bytes, element [row * N + column], 1 = dark.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qr/VersionTables.h"

namespace qr {

// Module classes of the function map.
enum QRModuleClass : std::uint8_t {
    MAP_FUNCTION = 0,  // finder patterns with separators, timing and alignment patterns
    MAP_FORMAT = 1,    // format information, with the always-dark module
    MAP_VERSION = 2,   // version information, versions 7 and up
    MAP_DATA = 3,      // the encoding region
};

// The two copies of the format information.
enum QRFormatCopy : int {
    QR_FORMAT_SPLIT = 0,     // beside the top-right and the bottom-left finder patterns
    QR_FORMAT_TOP_LEFT = 1,  // around the top-left finder pattern
};

// A format word is accepted within this many differing bits of a valid one: the
// format code's words lie at least 7 bits apart, so up to 3 errors are corrected
// without any chance of choosing the wrong word.
inline constexpr int QR_FORMAT_MAX_DISTANCE = 3;

int AlignmentCount(int nVersion);

// Fills pMap (N x N) with the class of every module of the version.
void BuildFunctionMap(int nVersion, std::uint8_t* pMap);

// The 15 format bits of one copy, the first bit read as bit 0.
std::uint32_t ReadFormatWord(const std::uint8_t* pModules, int nDimension, QRFormatCopy copy);

// The index 0..31 of the valid word nearest to nWord, when it lies within
// QR_FORMAT_MAX_DISTANCE bits; otherwise -1.
int MatchFormatWord(std::uint32_t nWord);

// The level (0 L, 1 M, 2 Q, 3 H) of a format index's two indicator bits.
int LevelOfFormatIndex(int nIndex);

// XORs every data module with the mask pattern nMask (0..7).
void ApplyMask(std::uint8_t* pModules, const std::uint8_t* pMap, int nDimension, int nMask);

// Reads nCount codewords from the data modules in placement order.
void ExtractCodewords(const std::uint8_t* pModules, const std::uint8_t* pMap, int nDimension, std::uint8_t* pCodewords, int nCount);

// One error-correction block: its data codewords, then its error-correction codewords.
struct CQRBlock {
    std::vector<std::int32_t> m_vCodewords;
    int m_nDataCount = 0;
    int m_nEccCount = 0;
};

// Undoes the interleaving of the version's and level's blocks. False when nCount
// is not the version's number of codewords.
bool SplitBlocks(int nVersion, int nLevel, const std::uint8_t* pCodewords, int nCount, std::vector<CQRBlock>& vBlocks);

// Corrects every block and appends the data codewords in block order to vData,
// corrected where correction succeeded. True when every block is a code word now;
// nCorrected counts the codewords changed in the blocks that were corrected. With
// bStopAtFailure the first block that cannot be corrected ends the work: the symbol
// fails whatever the others hold.
bool CorrectBlocks(int nVersion, int nLevel, const std::uint8_t* pCodewords, int nCount, std::vector<std::int32_t>& vData,
                   int& nCorrected, bool bStopAtFailure = false);

// Zero-terminated UTF-16 text in a fixed buffer; appends stop at its end, and zero
// characters are left out.
class CTextWriter {
public:
    CTextWriter(char16_t* pText, std::size_t nCapacity);
    void Append(char16_t ch);
    void AppendPair(char16_t chHigh, char16_t chLow);
    void AppendAscii(const char* psz);
    std::size_t Length() const { return m_nLength; }

private:
    char16_t* m_pText;
    std::size_t m_nCapacity;
    std::size_t m_nLength = 0;
};

// Appends the text of the data codewords' segments. False for a mode that cannot be
// read (ECI, structured append, FNC1 and undefined indicators); data that runs out
// inside a segment ends the text there and is not a failure.
bool ParseSegments(const std::vector<std::int32_t>& vData, int nVersion, CTextWriter& text);

// Converts UTF-8 to UTF-16; each ill-formed sequence becomes one U+FFFD.
void AppendUtf8(const std::uint8_t* pBytes, std::size_t nCount, CTextWriter& text);

}  // namespace qr
