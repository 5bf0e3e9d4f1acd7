#pragma once
// CBinaryColumns: the columns of a binary image packed one bit per pixel, so that
// the finder search reads a whole column as a few 64-bit words instead of walking it
// pixel by pixel with the row stride. Columns are packed eight at a time, when the
// search first reaches them, from the rows the image holds; a search that stops
// early packs only the columns it visited. The packed bits are kept from frame to
// frame and are reallocated only when the frame size changes. Owned by one reader,
// used on its thread only.

#include <cstdint>
#include <vector>

#include "qr/ImageView.h"

class CBinaryColumns {
public:
    // Starts on a new binary image (0 dark, anything else light); nothing is packed yet.
    void Reset(const qr::CImageView& image);

    // Replaces vRows by the rows y (1 .. height - 1) at which column x changes
    // colour: pixel (x, y) differs from pixel (x, y - 1). Empty for a column outside
    // the image.
    void ColourChanges(int x, std::vector<int>& vRows);
    // The same into pRows, which has room for a change at every row; returns how
    // many there are.
    int ColourChanges(int x, int* pRows);

private:
    static constexpr int kGroupColumns = 8;  // columns packed together, a byte of each row
    static constexpr int kWordRows = 64;

    void PackGroup(int nGroup);

    qr::CImageView m_Image;
    int m_nBytesPerColumn = 0;
    std::vector<std::uint8_t> m_vBits;      // column x at x * m_nBytesPerColumn, row y in bit y % 8 of byte y / 8
    std::vector<std::uint8_t> m_vPacked;    // per group of columns: packed from the current image
};
