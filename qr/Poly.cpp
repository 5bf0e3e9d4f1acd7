/*
 * Does polynomial arithmetic over GF(256), where adding is XOR and multiplying goes through the
 * field's tables. Operations that compute new coefficients fill a fresh vector and pass it to the
 * constructor, which trims it. That trimming lets IsZero look at the first element alone and
 * GetDegree at the size alone, so new operations must build their results the same way.
 */
#include "qr/Poly.h"

#include <utility>

CPoly::CPoly(std::vector<std::int32_t> vCoefficients) : m_Coeffs(std::move(vCoefficients)) {
    ASSERT(!m_Coeffs.empty());
    if (m_Coeffs.empty()) {
        m_Coeffs.push_back(0);
        return;
    }
    // The search stops before the last element, so {0, 0, 5, 1} becomes {5, 1} but {0, 0} keeps
    // one 0.
    std::size_t nFirst = 0;
    while (nFirst + 1 < m_Coeffs.size() && m_Coeffs[nFirst] == 0) ++nFirst;
    if (nFirst > 0) m_Coeffs.erase(m_Coeffs.begin(), m_Coeffs.begin() + static_cast<std::ptrdiff_t>(nFirst));
}

int CPoly::CoefficientOf(int nDegree) const {
    ASSERT(nDegree >= 0 && nDegree < (int)m_Coeffs.size());
    if (nDegree < 0 || nDegree >= static_cast<int>(m_Coeffs.size())) return 0;
    return m_Coeffs[m_Coeffs.size() - 1 - static_cast<std::size_t>(nDegree)];
}

int CPoly::Evaluate(int x) const {
    // Zero has no logarithm, so it must not reach the table lookup below.
    if (x == 0) return m_Coeffs.back();
    int r = 0;
    if (x == 1) {
        for (std::int32_t c : m_Coeffs) r ^= c;
        return r;
    }
    // Horner's rule, with the multiplication by x done on logarithms.
    const int nLogX = g_GfLog[static_cast<std::uint8_t>(x)];
    for (std::int32_t c : m_Coeffs) {
        // A zero r has no logarithm either; its product with x is 0 and r stays as it is.
        if (r != 0) {
            int nLog = g_GfLog[static_cast<std::uint8_t>(r)] + nLogX;
            // Exponents repeat every 255: logarithms 200 and 100 add up to 300, which becomes 45.
            if (nLog >= 255) nLog -= 255;
            r = g_GfExp[nLog];
        }
        r ^= c;
    }
    return r;
}

CPoly CPoly::Sum(const CPoly& other) const {
    if (IsZero()) return other;
    if (other.IsZero()) return *this;
    const std::vector<std::int32_t>& vLong = m_Coeffs.size() >= other.m_Coeffs.size() ? m_Coeffs : other.m_Coeffs;
    const std::vector<std::int32_t>& vShort = m_Coeffs.size() >= other.m_Coeffs.size() ? other.m_Coeffs : m_Coeffs;
    std::vector<std::int32_t> vSum(vLong);
    const std::size_t nOffset = vLong.size() - vShort.size();
    // The offset lines up the constant terms. Equal leading coefficients cancel to 0 here, and the
    // constructor drops them.
    for (std::size_t i = 0; i < vShort.size(); ++i) vSum[nOffset + i] ^= vShort[i];
    return CPoly(std::move(vSum));
}

CPoly CPoly::Multiply(const CPoly& other) const {
    if (IsZero() || other.IsZero()) return CGaloisField::ZeroPoly();
    std::vector<std::int32_t> vProduct(m_Coeffs.size() + other.m_Coeffs.size() - 1, 0);
    for (std::size_t i = 0; i < m_Coeffs.size(); ++i) {
        for (std::size_t j = 0; j < other.m_Coeffs.size(); ++j)
            vProduct[i + j] ^= CGaloisField::Multiply(m_Coeffs[i], other.m_Coeffs[j]);
    }
    return CPoly(std::move(vProduct));
}

CPoly CPoly::Scale(int nScalar) const {
    if (nScalar == 0) return CGaloisField::ZeroPoly();
    if (nScalar == 1) return *this;
    std::vector<std::int32_t> vScaled(m_Coeffs);
    for (std::int32_t& c : vScaled) c = CGaloisField::Multiply(c, nScalar);
    return CPoly(std::move(vScaled));
}

CPoly CPoly::MultiplyTerm(int nDegree, int nCoefficient) const {
    ASSERT(nDegree >= 0);
    if (nDegree < 0 || nCoefficient == 0) return CGaloisField::ZeroPoly();
    // The zeros left at the end raise the degree: {3, 1} times x^2 is {3, 1, 0, 0}.
    std::vector<std::int32_t> vProduct(m_Coeffs.size() + static_cast<std::size_t>(nDegree), 0);
    for (std::size_t i = 0; i < m_Coeffs.size(); ++i) vProduct[i] = CGaloisField::Multiply(m_Coeffs[i], nCoefficient);
    return CPoly(std::move(vProduct));
}
