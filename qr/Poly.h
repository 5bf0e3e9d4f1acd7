#pragma once
// CPoly: a polynomial over GF(256), a plain value. Coefficients run from the highest
// degree to degree 0; leading zeros are dropped on construction, so the vector is
// never empty and starts with a non-zero coefficient unless the polynomial is zero
// (the single coefficient 0). Every operation returns a new value.

#include "qr/GaloisField.h"

#include <cstdint>
#include <vector>

class CPoly {
public:
    explicit CPoly(std::vector<std::int32_t> vCoefficients);

    int GetDegree() const { return static_cast<int>(m_Coeffs.size()) - 1; }
    bool IsZero() const { return m_Coeffs[0] == 0; }
    int CoefficientOf(int nDegree) const;
    const std::vector<std::int32_t>& Coefficients() const { return m_Coeffs; }

    // The value at x (x = 0 gives the constant term).
    int Evaluate(int x) const;
    CPoly Sum(const CPoly& other) const;
    CPoly Multiply(const CPoly& other) const;
    CPoly Scale(int nScalar) const;
    // This polynomial times nCoefficient * x^nDegree.
    CPoly MultiplyTerm(int nDegree, int nCoefficient) const;

private:
    std::vector<std::int32_t> m_Coeffs;
};
