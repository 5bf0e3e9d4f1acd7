#pragma once
// CRSDecoder: corrects one Reed-Solomon block of a QR symbol in place. The block is
// its data codewords followed by its error-correction codewords, the first codeword
// being the highest-degree coefficient; the code's generator has the roots 2^0 ..
// 2^(E-1). One decoder serves one block on the caller's thread: construct, Correct,
// read m_bCorrected and m_nErrors.
//
// The syndromes are computed first; an undamaged block costs nothing more. A damaged
// block goes through the Euclidean key equation, a root search over the block's own
// positions and Forney's error values, and the corrected block is checked against its
// syndromes again before it is accepted. A block that cannot be corrected is left as
// it was.

#include "qr/Poly.h"

#include <cstdint>
#include <vector>

class CRSDecoder {
public:
    void Correct(std::vector<std::int32_t>& vBlock, int nEccCount);

    bool m_bCorrected = false;  // the block is now a code word
    std::int32_t m_nErrors = 0; // codewords changed; meaningful when m_bCorrected

private:
    static bool ComputeSyndromes(const std::vector<std::int32_t>& vBlock, int nEccCount, std::vector<std::int32_t>& vSyndromes);
    static void Divide(const CPoly& dividend, const CPoly& divisor, CPoly& quotient, CPoly& remainder);
    static bool SolveKeyEquation(CPoly a, CPoly b, int nR, CPoly& sigma, CPoly& omega);
    static bool ChienSearch(const CPoly& sigma, int nLength, std::vector<int>& vLocations);
    static void Forney(const CPoly& omega, const std::vector<int>& vLocations, std::vector<int>& vMagnitudes);
};
