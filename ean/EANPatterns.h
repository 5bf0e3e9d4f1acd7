#pragma once
// Constant tables of the EAN-13 / UPC-A symbology. Data only.

#include <cstdint>

namespace ean {

// Module widths of the four elements of each digit, in reading order. The odd set
// (A) also gives the widths of the right-hand set (C), which only swaps the colours.
inline constexpr std::uint8_t kOddPatterns[10][4] = {
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
};

// The even set (B): the odd widths in reverse order.
inline constexpr std::uint8_t kEvenPatterns[10][4] = {
    {1, 1, 2, 3}, {1, 2, 2, 2}, {2, 2, 1, 2}, {1, 1, 4, 1}, {2, 3, 1, 1},
    {1, 3, 2, 1}, {4, 1, 1, 1}, {2, 1, 3, 1}, {3, 1, 2, 1}, {2, 1, 1, 3},
};

// Parity of the left-hand group for each first digit: bit 5 for the first digit of
// the group down to bit 0 for the sixth, 1 = even.
inline constexpr std::uint8_t kFirstDigitParity[10] = {
    0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A,
};

}  // namespace ean
