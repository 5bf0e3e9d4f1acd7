#pragma once
// Builds a bit stream field by field, most significant bit first, and cuts it into
// 8-bit codewords: the way tests write segment data by hand.
//
//   CBitStream bits;
//   bits.Append(1, 4);    // numeric mode
//   bits.Append(8, 10);   // eight digits
//   bits.Append(12, 10);  // "012"

#include <cstdint>
#include <vector>

class CBitStream {
public:
    // Appends the nBits low bits of nValue (nBits 0..32).
    void Append(std::uint32_t nValue, int nBits);
    std::size_t BitCount() const { return m_vBits.size(); }

    // The stream as codewords, the last one filled with zero bits.
    std::vector<std::int32_t> Codewords() const;
    // The same, then the pad codewords 0xEC, 0x11, ... up to nTotal codewords.
    std::vector<std::int32_t> PaddedCodewords(std::size_t nTotal) const;

private:
    std::vector<std::uint8_t> m_vBits;
};
