#pragma once
// The line sweep: the second way to find a barcode, for frames where the bar field
// located from the cell texture gives no code. Lines cross the whole frame along
// its rows, its columns and both diagonals, each read pixel by pixel (diagonals
// also halfway between their pixels) from edge to edge, edges placed between
// pixels, and decoded the framed way; a promising line that gives nothing is read
// again as a band of three neighbouring lines, against noise. A coarse set of
// lines is read first; where one shows a start guard behind a quiet zone, the
// lines close beside it are read too. A code is taken when enough lines agree on
// it and no other code read in the sweep comes near it.
//
// Photographs show codes small, large, curved or off centre, where the one centre
// of the textured cells may miss them, and a code drawn without noise with its bars
// exactly upright leaves the cell scores without texture at all; every such code
// lies across some row, column or diagonal. A code at any angle lies within 22.5
// degrees of one of them, which its bars, as tall as a third of its width or more,
// allow.

#include "ean/BarRuns.h"
#include "ean/LineReaders.h"

#include <cstdint>
#include <vector>

namespace ean {

// Working storage of a sweep; it grows to the longest line and the most lines once.
struct CSweepBuffers {
    EANLineBuffers lines;
    std::vector<std::int32_t> vRefine;  // positions of the lines to read finely
    std::vector<std::int32_t> vCoded;   // positions of the lines that read a code
    std::vector<std::uint8_t> vRead;    // per position of a family: read already
    std::vector<std::uint8_t> vBand;    // a line read as a band of three
};

// Sweeps the frame, nWidth x nHeight grey bytes, until the lines agree on a code,
// which is then in code.
bool SweepFrame(const std::uint8_t* pFrame, int nWidth, int nHeight, EANCode& code, CSweepBuffers& buffers);

}  // namespace ean
