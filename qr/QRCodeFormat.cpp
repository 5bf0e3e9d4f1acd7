// Decoding, first stage: which modules carry data, the format information (level and
// mask) and the removal of the data mask.

#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"

#include "base/Assert.h"

#include <bit>
#include <cstring>

namespace qr {

namespace {

void FillSquare(std::uint8_t* pMap, int nDimension, int nTop, int nLeft, int nRows, int nColumns, std::uint8_t nClass) {
    for (int r = nTop; r < nTop + nRows; ++r) std::memset(pMap + r * nDimension + nLeft, nClass, static_cast<std::size_t>(nColumns));
}

void MarkAlignmentPatterns(std::uint8_t* pMap, int nVersion) {
    const int nDimension = Dimension(nVersion);
    const int nCount = AlignmentCount(nVersion);
    const std::uint32_t* pCoords = g_AlignmentCoords[nVersion - 1];
    for (int a = 0; a < nCount; ++a) {
        for (int b = 0; b < nCount; ++b) {
            // These three fall on the finder patterns.
            const bool bOnFinder = (a == 0 && b == 0) || (a == nCount - 1 && b == 0) || (a == 0 && b == nCount - 1);
            if (bOnFinder) continue;
            const int nRow = static_cast<int>(pCoords[b]);
            const int nColumn = static_cast<int>(pCoords[a]);
            FillSquare(pMap, nDimension, nRow - 2, nColumn - 2, 5, 5, MAP_FUNCTION);
        }
    }
}

// Row and column of format bit k (0..14) in one copy.
void FormatBitPosition(int nDimension, QRFormatCopy copy, int k, int& nRow, int& nColumn) {
    if (copy == QR_FORMAT_SPLIT) {
        // Bits 0-7 along row 8 leftwards from the right edge, bits 8-14 down column 8
        // to the bottom edge.
        nRow = k < 8 ? 8 : nDimension - 15 + k;
        nColumn = k < 8 ? nDimension - 1 - k : 8;
        return;
    }
    // Down column 8 from the top (skipping the timing row 6), then leftwards along
    // row 8 (skipping the timing column 6).
    if (k <= 5) {
        nRow = k;
        nColumn = 8;
    } else if (k <= 7) {
        nRow = k + 1;
        nColumn = 8;
    } else if (k == 8) {
        nRow = 8;
        nColumn = 7;
    } else {
        nRow = 8;
        nColumn = 14 - k;
    }
}

// XORs every data module with 1 where the mask's condition holds (i the row, j the
// column); any non-zero value counts as dark, as it does for the format modules.
template <typename Condition>
void FlipWhere(std::uint8_t* pModules, const std::uint8_t* pMap, int nDimension, Condition holds) {
    for (int i = 0; i < nDimension; ++i) {
        for (int j = 0; j < nDimension; ++j) {
            const int nIndex = i * nDimension + j;
            if (pMap[nIndex] != MAP_DATA) continue;
            std::uint8_t* p = pModules + nIndex;
            ASSERT(*p == 0 || *p == 1);
            *p = static_cast<std::uint8_t>((*p != 0 ? 1 : 0) ^ (holds(i, j) ? 1 : 0));
        }
    }
}

}  // namespace

int AlignmentCount(int nVersion) {
    if (nVersion < 2 || nVersion > QR_MAX_VERSION) return 0;
    int nCount = 0;
    while (nCount < QR_MAX_ALIGN_COORDS && g_AlignmentCoords[nVersion - 1][nCount] != 0) ++nCount;
    return nCount;
}

void BuildFunctionMap(int nVersion, std::uint8_t* pMap) {
    const int N = Dimension(nVersion);
    std::memset(pMap, MAP_DATA, static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    // Finder patterns with their separators.
    FillSquare(pMap, N, 0, 0, 8, 8, MAP_FUNCTION);
    FillSquare(pMap, N, 0, N - 8, 8, 8, MAP_FUNCTION);
    FillSquare(pMap, N, N - 8, 0, 8, 8, MAP_FUNCTION);
    MarkAlignmentPatterns(pMap, nVersion);
    if (nVersion >= QR_MIN_VERSION_INFO) {
        FillSquare(pMap, N, 0, N - 11, 6, 3, MAP_VERSION);
        FillSquare(pMap, N, N - 11, 0, 3, 6, MAP_VERSION);
    }
    // Format areas; the bottom one includes the always-dark module at (N - 8, 8).
    FillSquare(pMap, N, 8, 0, 1, 9, MAP_FORMAT);
    FillSquare(pMap, N, 0, 8, 9, 1, MAP_FORMAT);
    FillSquare(pMap, N, 8, N - 8, 1, 8, MAP_FORMAT);
    FillSquare(pMap, N, N - 8, 8, 8, 1, MAP_FORMAT);
    // Timing patterns, last: they cross the format areas at (6, 8) and (8, 6).
    FillSquare(pMap, N, 6, 8, 1, N - 16, MAP_FUNCTION);
    FillSquare(pMap, N, 8, 6, N - 16, 1, MAP_FUNCTION);
}

std::uint32_t ReadFormatWord(const std::uint8_t* pModules, int nDimension, QRFormatCopy copy) {
    std::uint32_t nWord = 0;
    for (int k = 0; k < 15; ++k) {
        int nRow = 0;
        int nColumn = 0;
        FormatBitPosition(nDimension, copy, k, nRow, nColumn);
        if (pModules[nRow * nDimension + nColumn] != 0) nWord |= 1u << k;
    }
    return nWord;
}

int MatchFormatWord(std::uint32_t nWord) {
    int nBest = -1;
    int nBestDistance = QR_FORMAT_MAX_DISTANCE + 1;
    for (int k = 0; k < 32; ++k) {
        const int nDistance = std::popcount((g_FormatWords[k] ^ nWord) & 0x7FFFu);
        if (nDistance < nBestDistance) {
            nBest = k;
            nBestDistance = nDistance;
        }
    }
    return nBest;
}

int LevelOfFormatIndex(int nIndex) {
    // The indicator bits 00, 01, 10, 11 stand for M, L, H, Q.
    static constexpr int s_Levels[4] = {1, 0, 3, 2};
    return s_Levels[(nIndex >> 3) & 3];
}

void ApplyMask(std::uint8_t* pModules, const std::uint8_t* pMap, int nDimension, int nMask) {
    // The condition is chosen once, not per module.
    switch (nMask) {
        case 0: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return (i + j) % 2 == 0; }); break;
        case 1: FlipWhere(pModules, pMap, nDimension, [](int i, int) { return i % 2 == 0; }); break;
        case 2: FlipWhere(pModules, pMap, nDimension, [](int, int j) { return j % 3 == 0; }); break;
        case 3: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return (i + j) % 3 == 0; }); break;
        case 4: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return (i / 2 + j / 3) % 2 == 0; }); break;
        case 5: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return (i * j) % 2 + (i * j) % 3 == 0; }); break;
        case 6: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return ((i * j) % 2 + (i * j) % 3) % 2 == 0; }); break;
        case 7: FlipWhere(pModules, pMap, nDimension, [](int i, int j) { return ((i + j) % 2 + (i * j) % 3) % 2 == 0; }); break;
        default: ASSERT(nMask >= 0 && nMask < 8); break;
    }
}

}  // namespace qr

void CQRCode::BuildFunctionMap() {
    // The map depends on the version alone: the one of the last attempt is kept
    // while the version stays the same.
    if (m_pFunctionMap && m_nFunctionMapVersion == m_nVersion) return;
    const std::size_t nSize = static_cast<std::size_t>(m_nDimension) * static_cast<std::size_t>(m_nDimension);
    m_pFunctionMap = std::make_unique<std::uint8_t[]>(nSize);
    qr::BuildFunctionMap(m_nVersion, m_pFunctionMap.get());
    m_nFunctionMapVersion = m_nVersion;
}

bool CQRCode::DecodeFormatInfo() {
    int nIndex = -1;
    for (qr::QRFormatCopy copy : {qr::QR_FORMAT_SPLIT, qr::QR_FORMAT_TOP_LEFT}) {
        nIndex = qr::MatchFormatWord(qr::ReadFormatWord(m_pModules.get(), m_nDimension, copy));
        if (nIndex >= 0) break;
    }
    if (nIndex < 0) {
        Trace("Couldn't decode format info");
        return false;
    }
    m_nMask = nIndex & 7;
    const char szMask[4] = {static_cast<char>('0' + ((m_nMask >> 2) & 1)), static_cast<char>('0' + ((m_nMask >> 1) & 1)),
                            static_cast<char>('0' + (m_nMask & 1)), '\0'};
    Trace("Data mask: %s", szMask);
    m_nECLevel = qr::LevelOfFormatIndex(nIndex);
    Trace("Error correction level: %c", "LMQH"[m_nECLevel]);
    return true;
}

void CQRCode::Unmask() {
    qr::ApplyMask(m_pModules.get(), m_pFunctionMap.get(), m_nDimension, m_nMask);
}
