#pragma once
// The QR symbol's constant tables for versions 1 to 40, shared by the locating and
// decoding stages. Read-only data, safe to read from any thread.
//
// The error-correction level indexes the per-level tables as 0 = L, 1 = M, 2 = Q, 3 = H:
// entry (version - 1) * 4 + level.

#include <cstdint>

inline constexpr int QR_MIN_VERSION = 1;
inline constexpr int QR_MAX_VERSION = 40;
inline constexpr int QR_LEVEL_COUNT = 4;
inline constexpr int QR_MAX_ALIGN_COORDS = 7;
// The smallest version that carries the two version information blocks; smaller
// ones are told apart by their size alone.
inline constexpr int QR_MIN_VERSION_INFO = 7;

namespace qr {
// Modules per side of a version.
constexpr int Dimension(int nVersion) { return 17 + 4 * nVersion; }
}  // namespace qr

// Row/column coordinates of the alignment-pattern centres, ascending, unused entries 0.
extern const std::uint32_t g_AlignmentCoords[QR_MAX_VERSION][QR_MAX_ALIGN_COORDS];

// The 32 valid format-information words as they stand in the symbol (masked with 0x5412).
// Entry k carries the level indicator in bits 4-3 of k and the mask pattern in bits 2-0.
extern const std::uint32_t g_FormatWords[32];

// Data modules per version, remainder bits included.
extern const std::uint32_t g_RawDataBits[QR_MAX_VERSION];

// Error-correction codewords of the whole symbol, and its number of blocks.
extern const std::uint32_t g_EccCodewords[QR_MAX_VERSION * QR_LEVEL_COUNT];
extern const std::uint32_t g_BlockCounts[QR_MAX_VERSION * QR_LEVEL_COUNT];
