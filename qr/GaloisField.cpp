/*
 * Builds the constant and single-term polynomials of the field as coefficient vectors.
 */
#include "qr/GaloisField.h"

#include "qr/Poly.h"

#include <vector>

CPoly CGaloisField::ZeroPoly() {
    return CPoly(std::vector<std::int32_t>{0});
}

CPoly CGaloisField::OnePoly() {
    return CPoly(std::vector<std::int32_t>{1});
}

CPoly CGaloisField::MakeTerm(int nDegree, int nCoefficient) {
    ASSERT(nDegree >= 0);
    if (nDegree < 0 || nCoefficient == 0) return ZeroPoly();
    std::vector<std::int32_t> vCoeffs(static_cast<std::size_t>(nDegree) + 1, 0);
    // The highest power comes first: degree 2 with coefficient 5 gives {5, 0, 0}.
    vCoeffs[0] = nCoefficient;
    return CPoly(std::move(vCoeffs));
}
