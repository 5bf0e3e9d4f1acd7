#pragma once
// Module matrices written as ASCII art, one text line per row: 'X' or '#' is a dark
// module, '.' or ' ' a light one. Rows are N x N bytes, element [row * N + column],
// 1 = dark, the layout the QR decoder reads.

#include <cstdint>
#include <string>
#include <vector>

// Parses the art; lines that are empty or blank from start to end are skipped only at
// the beginning and end. False, with strError set, unless the art is square and holds
// only the module characters.
bool ParseModuleMatrix(const std::string& strArt, std::vector<std::uint8_t>& vModules, int& nDimension, std::string& strError);

// The art of a matrix ('X' dark, '.' light), for failure messages and fixtures.
std::string FormatModuleMatrix(const std::vector<std::uint8_t>& vModules, int nDimension);

// The matrix reflected about its main diagonal: element [r * N + c] becomes [c * N + r].
std::vector<std::uint8_t> TransposeModules(const std::vector<std::uint8_t>& vModules, int nDimension);
