#pragma once
// The layout of an EAN-13 / UPC-A symbol: its guards and digit groups along a scan
// line, the digit patterns and the parity table of the first digit. Both line
// readers take the symbol from here and from nowhere else.

#include <cstdint>

namespace ean {

// Along a line a symbol is 59 runs over 95 modules: the start guard (bar, space,
// bar), six left-hand digit groups of four runs, the centre guard (space, bar,
// space, bar, space), six right-hand groups and the end guard. Every guard element
// is one module wide, every digit group seven.
inline constexpr int kGuardRuns = 3;
inline constexpr int kCentreGuardRuns = 5;
inline constexpr int kRunsPerDigit = 4;
inline constexpr int kModulesPerDigit = 7;
inline constexpr int kDigitsPerHalf = 6;
inline constexpr int kSymbolRuns = 59;
inline constexpr int kSymbolModules = 95;

// The digit array of a reading: entries 1..12 are read from the groups in the
// order of the code, entry 0 (the first digit) follows from their parities.
inline constexpr int kLastDigit = 2 * kDigitsPerHalf;
inline constexpr int kCodeDigits = kLastDigit + 1;

// Offsets of the parts of a symbol from its first guard bar, in runs.
inline constexpr int kLeftGroups = kGuardRuns;                                    // 3
inline constexpr int kCentreGuard = kLeftGroups + kDigitsPerHalf * kRunsPerDigit;  // 27
inline constexpr int kRightGroups = kCentreGuard + kCentreGuardRuns;               // 32
inline constexpr int kEndGuard = kRightGroups + kDigitsPerHalf * kRunsPerDigit;    // 56

// Widest element of any digit pattern, in modules.
inline constexpr int kWidestElement = 4;

// Pattern numbers: d (0..9) is digit d of the odd set, kEvenSet + d digit d of the
// even set, which only the left-hand half uses.
inline constexpr int kEvenSet = 10;
inline constexpr int kPatterns = 20;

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

// The element widths of a pattern number.
constexpr const std::uint8_t* PatternWidths(int nPattern) {
    return nPattern < kEvenSet ? kOddPatterns[nPattern] : kEvenPatterns[nPattern - kEvenSet];
}

// Offset of the first run of digit group nGroup (0..11, in order along the line)
// from the first guard bar.
constexpr int GroupStart(int nGroup) {
    return nGroup < kDigitsPerHalf ? kLeftGroups + nGroup * kRunsPerDigit
                                   : kRightGroups + (nGroup - kDigitsPerHalf) * kRunsPerDigit;
}

}  // namespace ean
