/*
 * Converts between text drawings of square module grids and flat row-by-row byte vectors, and
 * mirrors such a vector about its diagonal. The parser builds its result in a local vector and
 * hands it over once the whole text has passed, so a failed parse leaves the caller's matrix and
 * dimension as they were. The formatter and the transposition take the dimension on trust: the
 * vector must hold at least nDimension * nDimension elements.
 */
#include "tools/testsupport/ModuleMatrix.h"

#include <sstream>

namespace {

// An empty line counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& strLine) {
    return strLine.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

bool ParseModuleMatrix(const std::string& strArt, std::vector<std::uint8_t>& vModules, int& nDimension, std::string& strError) {
    std::vector<std::string> vLines;
    std::istringstream in(strArt);
    for (std::string strLine; std::getline(in, strLine);) {
        // getline splits at LF alone; the CR of a CR LF ending would make the row one module too
        // wide.
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        vLines.push_back(strLine);
    }
    while (!vLines.empty() && IsBlank(vLines.front())) vLines.erase(vLines.begin());
    while (!vLines.empty() && IsBlank(vLines.back())) vLines.pop_back();
    if (vLines.empty()) {
        strError = "no rows";
        return false;
    }
    // The row count sets the width. With 3 rows, "X" is padded to "X  " and a row of 4 fails. An
    // outer row that is wholly light has to be drawn with '.', because as spaces it was dropped
    // above.
    const std::size_t n = vLines.size();
    std::vector<std::uint8_t> vParsed;
    vParsed.reserve(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        std::string strRow = vLines[r];
        // Trailing light modules written as spaces may have been trimmed by an editor.
        if (strRow.size() < n) strRow.append(n - strRow.size(), ' ');
        if (strRow.size() != n) {
            strError = "row " + std::to_string(r) + " has " + std::to_string(strRow.size()) + " modules, expected " + std::to_string(n);
            return false;
        }
        for (char ch : strRow) {
            if (ch == 'X' || ch == '#') {
                vParsed.push_back(1);
            } else if (ch == '.' || ch == ' ') {
                vParsed.push_back(0);
            } else {
                strError = std::string("unexpected character '") + ch + "' in row " + std::to_string(r);
                return false;
            }
        }
    }
    vModules.swap(vParsed);
    nDimension = static_cast<int>(n);
    return true;
}

std::string FormatModuleMatrix(const std::vector<std::uint8_t>& vModules, int nDimension) {
    std::string strArt;
    for (int r = 0; r < nDimension; ++r) {
        // Any nonzero byte counts as dark, not just 1.
        for (int c = 0; c < nDimension; ++c) strArt += vModules[static_cast<std::size_t>(r * nDimension + c)] != 0 ? 'X' : '.';
        strArt += '\n';
    }
    return strArt;
}

std::vector<std::uint8_t> TransposeModules(const std::vector<std::uint8_t>& vModules, int nDimension) {
    std::vector<std::uint8_t> vOut(vModules.size());
    for (int r = 0; r < nDimension; ++r) {
        for (int c = 0; c < nDimension; ++c)
            vOut[static_cast<std::size_t>(c * nDimension + r)] = vModules[static_cast<std::size_t>(r * nDimension + c)];
    }
    return vOut;
}
