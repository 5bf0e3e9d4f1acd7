#pragma once
// Damage of a known size for QR symbols, for tests and benchmarks: which module
// carries each codeword, and the wrong codewords that a given number of errors per
// block makes. Uses the decoder's own codeword walk and block split only to find the
// modules; whether the result decodes is then up to the decoder.

#include <cstdint>
#include <random>
#include <vector>

// The decoder's function map of a version (N x N module classes).
std::vector<std::uint8_t> FunctionMapOf(int nVersion);

// For each codeword of the version, in symbol order, the matrix index
// (row * N + column) of its first module.
std::vector<int> FirstModuleOfCodewords(int nVersion);

// For each block of the version and level, the symbol-order indices of its codewords.
std::vector<std::vector<int>> CodewordsOfBlocks(int nVersion, int nLevel);

// Flips one module of nPerBlock distinct codewords in every block (fewer where a block
// is shorter), chosen by rng. Each flipped module makes one wrong codeword.
void DamageBlocks(std::vector<std::uint8_t>& vModules, int nVersion, int nLevel, int nPerBlock, std::mt19937& rng);

// The number of wrong codewords each block of the version and level can take: half its
// error-correction codewords, rounded down.
int CorrectableErrorsPerBlock(int nVersion, int nLevel);
