#pragma once
// Test-only symbol generator: an independent QR encoder (libqrencode) turned into
// module matrices, element [row * N + column], 1 = dark. Never linked into the product.

#include <cstdint>
#include <string>
#include <vector>

enum class ETestMode { Numeric, Alphanumeric, Byte, Kanji, Eci };

struct CTestSegment {
    ETestMode m_eMode;
    std::string m_strData;  // digits, alphanumeric characters, raw bytes, Shift JIS pairs, or the ECI number
};

struct CTestSymbol {
    int m_nVersion = 0;
    int m_nDimension = 0;
    std::vector<std::uint8_t> m_vModules;
};

// Encodes the segments at exactly this version and level (0 L, 1 M, 2 Q, 3 H) with
// mask 0..7, or the encoder's choice for -1. False when they do not fit.
bool EncodeTestSymbol(const std::vector<CTestSegment>& vSegments, int nVersion, int nLevel, int nMask, CTestSymbol& symbol);

// The encoder's own figures for a version and level, to check tables against:
// error-correction blocks as (count, data codewords) of the two block groups, the
// error-correction codewords per block, and the format word for a mask.
struct CReferenceBlocks {
    int m_nShortBlocks = 0;
    int m_nShortData = 0;
    int m_nLongBlocks = 0;
    int m_nLongData = 0;
    int m_nEccPerBlock = 0;
};
CReferenceBlocks ReferenceBlocks(int nVersion, int nLevel);
unsigned ReferenceFormatWord(int nMask, int nLevel);
int ReferenceRemainderBits(int nVersion);

// What the encoder lays each module of a version out for, element [row * N + column].
// The always-dark module beside the bottom-left finder pattern counts as format
// information. Empty for a version the encoder does not make.
enum class ETestModule : std::uint8_t { Data, Function, Format, Version };
std::vector<ETestModule> ReferenceModuleLayout(int nVersion);
