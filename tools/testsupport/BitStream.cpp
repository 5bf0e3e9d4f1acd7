/*
 * Keeps one byte per bit in stream order and packs them into codewords on request, so fields may
 * cross codeword boundaries.
 */
#include "tools/testsupport/BitStream.h"

void CBitStream::Append(std::uint32_t nValue, int nBits) {
    for (int i = nBits - 1; i >= 0; --i) m_vBits.push_back(static_cast<std::uint8_t>((nValue >> i) & 1u));
}

std::vector<std::int32_t> CBitStream::Codewords() const {
    std::vector<std::int32_t> vWords((m_vBits.size() + 7) / 8, 0);
    // The first bit becomes the top one: bits 101 give 0xA0.
    for (std::size_t i = 0; i < m_vBits.size(); ++i) vWords[i / 8] |= m_vBits[i] << (7 - static_cast<int>(i % 8));
    return vWords;
}

std::vector<std::int32_t> CBitStream::PaddedCodewords(std::size_t nTotal) const {
    std::vector<std::int32_t> vWords = Codewords();
    // Adds nothing when nTotal is already reached.
    for (bool bFirst = true; vWords.size() < nTotal; bFirst = !bFirst) vWords.push_back(bFirst ? 0xEC : 0x11);
    return vWords;
}
