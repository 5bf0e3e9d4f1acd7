#pragma once
// CGaloisField: arithmetic in GF(256) built on x^8 + x^4 + x^3 + x^2 + 1 with the
// generator 2, the field of QR error correction. Addition is XOR and is written inline
// by the callers. The exponent and logarithm tables are built at compile time, so they
// are shared by every thread without any first-use initialisation.

#include "base/Assert.h"

#include <array>
#include <cstdint>

class CPoly;

struct CGaloisTables {
    std::array<std::int32_t, 256> m_Exp{};  // entry i holds 2^i; entry 255 is 1 again
    std::array<std::int32_t, 256> m_Log{};  // entry 2^i holds i; entry 0 means nothing
};

constexpr CGaloisTables BuildGaloisTables() {
    constexpr std::int32_t nPrimitive = 0x11D;
    CGaloisTables tables;
    std::int32_t x = 1;
    for (int i = 0; i < 256; ++i) {
        tables.m_Exp[i] = x;
        x <<= 1;
        if (x >= 256) x ^= nPrimitive;
    }
    // 255 values only: 2^255 is 1 again and must not overwrite log(1) = 0.
    for (int i = 0; i < 255; ++i) tables.m_Log[tables.m_Exp[i]] = i;
    return tables;
}

inline constexpr CGaloisTables g_GfTables = BuildGaloisTables();
inline constexpr const std::array<std::int32_t, 256>& g_GfExp = g_GfTables.m_Exp;
inline constexpr const std::array<std::int32_t, 256>& g_GfLog = g_GfTables.m_Log;

class CGaloisField {
public:
    static int Exp(int a) {
        ASSERT(a >= 0 && a < 256);
        return g_GfExp[static_cast<std::uint8_t>(a)];
    }
    static int Log(int a) {
        ASSERT(a > 0 && a < 256);
        return g_GfLog[static_cast<std::uint8_t>(a)];
    }
    static int Inverse(int a) {
        ASSERT(a > 0);
        // 2^255 = 1, so the inverse of 2^k is 2^(255 - k); the inverse of 1 reads entry 255.
        return g_GfExp[255 - g_GfLog[static_cast<std::uint8_t>(a)]];
    }
    // Tests for 0 and 1 first, so a product with 1 never touches the tables.
    static int Multiply(int a, int b) {
        if (a == 0 || b == 0) return 0;
        if (a == 1) return b;
        if (b == 1) return a;
        int nLog = g_GfLog[static_cast<std::uint8_t>(a)] + g_GfLog[static_cast<std::uint8_t>(b)];
        if (nLog >= 255) nLog -= 255;
        return g_GfExp[nLog];
    }

    static CPoly ZeroPoly();
    static CPoly OnePoly();
    // Coefficient * x^nDegree; the zero polynomial for a zero coefficient.
    static CPoly MakeTerm(int nDegree, int nCoefficient);
};
