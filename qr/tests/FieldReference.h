#pragma once
// The GF(256) product defined bit by bit, independent of the decoder's tables:
// carry-less multiplication reduced by x^8 + x^4 + x^3 + x^2 + 1.

inline int ReferenceMultiply(int a, int b) {
    int nProduct = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) nProduct ^= a;
        a <<= 1;
        if (a & 0x100) a ^= 0x11D;
    }
    return nProduct;
}
