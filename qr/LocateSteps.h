#pragma once
// Pure steps of the QR locator, free of reader state so that tests can call them
// directly.

#include <cstdint>

#include "qr/ImageView.h"

namespace qr {

// Whether six edge positions bound five runs in the proportion 1:1:3:1:1, each
// run within one seventh of the span of its ideal length.
bool CheckRatios(const int* pEdges, int nCount);

// Walks a row from pixel x in nDirection (-1 left, +1 right) and writes up to
// nCount colour changes to pEdges: at each, the first pixel of the new run. Returns
// how many were found before the row ended.
int FindRunEdges(const CImageView::CLine& row, int x, int nDirection, int nCount, int* pEdges);

// The 18-bit version information word of a version 7 .. 40, or 0 for any other.
std::uint32_t VersionInfoWord(int nVersion);

// Splits an 18-bit word, least significant bit first, into the five groups the
// version blocks are read in: bits 0-3, 4-7, 8-11, 12-15 and 16-17.
void SplitVersionWord(std::uint32_t nWord, std::uint8_t nValues[5]);

// The version whose information word differs from the read groups in at most 3
// bits, the lowest such version first; 0 when there is none.
int MatchVersion(const std::uint8_t nValues[5]);

}  // namespace qr
