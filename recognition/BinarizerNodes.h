#pragma once
// The statistics behind one node threshold of the local method, as free functions
// so that tests can reach them without building a whole frame.

#include <cstdint>

// What is measured around one grid node, in a window of one or two blocks.
struct CBlockStats {
    std::uint8_t m_nMean = 0;
    std::uint8_t m_nMinimum = 255;
    std::int64_t m_nSpread = 0;  // Count times the variance, when the windows agree
    std::int32_t m_nCount = 0;   // pixels in the window
};

// The threshold before storing: the near window against the wider one.
std::uint32_t ComputeNodeThreshold(const CBlockStats& statsNear, const CBlockStats& statsWide);

// The byte stored at a node: 0 and 1 become 1 (a threshold below 1 would make every
// pixel light), and 256 or more becomes 255 (wrapping would turn a node that should
// be dark into a mostly light one).
std::uint8_t StoreNodeThreshold(std::uint32_t nThreshold);
