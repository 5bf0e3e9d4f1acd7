#include "qr/BinaryColumns.h"

#include <algorithm>
#include <bit>

namespace {

// The top bit of every byte that is not 0, and nothing else.
std::uint64_t NonZeroBytes(std::uint64_t nPixels) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    return (((nPixels & kLow7) + kLow7) | nPixels) & kHigh;
}

}  // namespace

void CBinaryColumns::Reset(const qr::CImageView& image) {
    m_Image = image;
    // Whole words per column, so that a column reads as 64-bit words to its end.
    m_nBytesPerColumn = (image.Height() + kWordRows - 1) / kWordRows * (kWordRows / 8);
    const std::size_t nBytes = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(m_nBytesPerColumn);
    if (m_vBits.size() != nBytes) m_vBits.assign(nBytes, 0);
    m_vPacked.assign(static_cast<std::size_t>((image.Width() + kGroupColumns - 1) / kGroupColumns), 0);
}

void CBinaryColumns::PackGroup(int nGroup) {
    // Members are read into locals first: the byte stores below could otherwise
    // alias them and force a reload after every store.
    const int x0 = nGroup * kGroupColumns;
    const int nColumns = std::min(kGroupColumns, m_Image.Width() - x0);
    const int nHeight = m_Image.Height();
    const std::ptrdiff_t nStride = m_Image.Width();
    const std::ptrdiff_t nColumnBytes = m_nBytesPerColumn;
    const std::uint8_t* pPixels = m_Image.Row(0).pFirst + x0;
    std::uint8_t* pFirstColumn = &m_vBits[static_cast<std::size_t>(x0) * static_cast<std::size_t>(nColumnBytes)];
    for (int y0 = 0; y0 < nHeight; y0 += 8) {
        // Eight rows of eight pixels: each row's light bits, moved down to bit r of
        // their own byte, make byte j the eight rows of column x0 + j.
        std::uint64_t nBlock = 0;
        const int nRows = std::min(8, nHeight - y0);
        const std::uint8_t* pRow = pPixels + y0 * nStride;
        if (nRows == 8 && nColumns == kGroupColumns) {
            // The whole block, its eight rows read independently of each other.
            auto rowBits = [&](int r) { return NonZeroBytes(qr::LoadPixels(pRow + r * nStride)) >> (7 - r); };
            nBlock = (rowBits(0) | rowBits(1)) | (rowBits(2) | rowBits(3)) | ((rowBits(4) | rowBits(5)) | (rowBits(6) | rowBits(7)));
            std::uint8_t* pByte = pFirstColumn + y0 / 8;
            for (int j = 0; j < kGroupColumns; ++j, pByte += nColumnBytes) *pByte = static_cast<std::uint8_t>(nBlock >> (8 * j));
            continue;
        }
        for (int r = 0; r < nRows; ++r, pRow += nStride) {
            std::uint64_t nPixels = 0;
            if (nColumns == kGroupColumns) {
                nPixels = qr::LoadPixels(pRow);
            } else {
                for (int j = nColumns - 1; j >= 0; --j) nPixels = (nPixels << 8) | pRow[j];
            }
            nBlock |= NonZeroBytes(nPixels) >> (7 - r);
        }
        std::uint8_t* pByte = pFirstColumn + y0 / 8;
        for (int j = 0; j < nColumns; ++j, pByte += nColumnBytes) *pByte = static_cast<std::uint8_t>(nBlock >> (8 * j));
    }
    m_vPacked[static_cast<std::size_t>(nGroup)] = 1;
}

void CBinaryColumns::ColourChanges(int x, std::vector<int>& vRows) {
    vRows.resize(static_cast<std::size_t>(std::max(m_Image.Height(), 1)));
    vRows.resize(static_cast<std::size_t>(ColourChanges(x, vRows.data())));
}

int CBinaryColumns::ColourChanges(int x, int* pRows) {
    if (x < 0 || x >= m_Image.Width()) return 0;
    const int nGroup = x / kGroupColumns;
    if (!m_vPacked[static_cast<std::size_t>(nGroup)]) PackGroup(nGroup);
    const std::uint8_t* pColumn = &m_vBits[static_cast<std::size_t>(x) * m_nBytesPerColumn];
    const int nHeight = m_Image.Height();
    int nFound = 0;
    // The top pixel starts the first run: it is compared with itself.
    std::uint64_t nCarry = pColumn[0] & 1;
    for (int nRow = 0; nRow < nHeight; nRow += kWordRows) {
        const std::uint64_t nWord = qr::LoadPixels(pColumn + nRow / 8);
        std::uint64_t nChanges = nWord ^ ((nWord << 1) | nCarry);
        nCarry = nWord >> 63;
        const int nRowsLeft = nHeight - nRow;
        if (nRowsLeft < kWordRows) nChanges &= (std::uint64_t{1} << nRowsLeft) - 1;
        while (nChanges != 0) {
            pRows[nFound++] = nRow + std::countr_zero(nChanges);
            nChanges &= nChanges - 1;
        }
    }
    return nFound;
}
