/*
 * Checks the field arithmetic and the polynomials built on it against ReferenceMultiply, an
 * independent product. Multiply is first compared with that reference for all pairs of elements,
 * and the later field tests build on it for powers, logarithms, inverses and distributivity.
 * Polynomial operations are then judged by evaluating operands and results at all 256 field
 * elements, so the expected values need no second polynomial implementation.
 */
#include "qr/GaloisField.h"
#include "qr/Poly.h"

#include "qr/tests/FieldReference.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {


// The leading coefficient may be drawn as zero, so nDegree is an upper bound on the degree and not
// a promise.
CPoly RandomPoly(std::mt19937& rng, int nDegree) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::int32_t> v(static_cast<std::size_t>(nDegree) + 1);
    for (auto& c : v) c = byte(rng);
    return CPoly(v);
}

}  // namespace

TEST(GaloisField, ProductMatchesCarrylessReductionForAllPairs) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) ASSERT_EQ(CGaloisField::Multiply(a, b), ReferenceMultiply(a, b)) << a << " * " << b;
    }
}

TEST(GaloisField, GeneratorReachesEveryNonZeroElementAndLogUndoesExp) {
    std::set<int> seen;
    for (int i = 0; i < 255; ++i) {
        const int x = CGaloisField::Exp(i);
        seen.insert(x);
        EXPECT_EQ(CGaloisField::Log(x), i);
        // Each power must be twice the one before it, and i = 254 wraps to Exp(0), which closes
        // the cycle.
        EXPECT_EQ(CGaloisField::Exp((i + 1) % 255), ReferenceMultiply(x, 2));
    }
    EXPECT_EQ(seen.size(), 255u);
    EXPECT_EQ(seen.count(0), 0u);
    EXPECT_EQ(CGaloisField::Exp(255), 1);
}

TEST(GaloisField, EveryNonZeroElementHasItsInverse) {
    for (int a = 1; a < 256; ++a) EXPECT_EQ(ReferenceMultiply(a, CGaloisField::Inverse(a)), 1) << a;
}

TEST(GaloisField, DistributesOverAdditionForAllNonZeroElements) {
    // With the product checked against the reference above, this pins the additive
    // side: XOR is the field's addition.
    for (int a = 1; a < 256; ++a) {
        // The strides keep 37 values of b and 24 of c, so 255 * 37 * 24 = 226440 triples are
        // checked.
        for (int b = 1; b < 256; b += 7) {
            for (int c = 1; c < 256; c += 11)
                ASSERT_EQ(CGaloisField::Multiply(a, b ^ c), CGaloisField::Multiply(a, b) ^ CGaloisField::Multiply(a, c));
        }
    }
}

TEST(Poly, ConstructionDropsLeadingZeros) {
    struct Case {
        std::vector<std::int32_t> vIn;
        std::vector<std::int32_t> vOut;
        int nDegree;
    } cases[] = {
        {{0, 0, 5, 0}, {5, 0}, 1},
        {{0, 0}, {0}, 0},
        {{0}, {0}, 0},
        {{7, 0, 1}, {7, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        CPoly p(c.vIn);
        EXPECT_EQ(p.Coefficients(), c.vOut);
        EXPECT_EQ(p.GetDegree(), c.nDegree);
        EXPECT_EQ(p.IsZero(), c.vOut == std::vector<std::int32_t>{0});
    }
    // Coefficients are stored highest power first, while CoefficientOf takes the power: {3, 4, 5}
    // is 3x^2 + 4x + 5.
    CPoly p({3, 4, 5});
    EXPECT_EQ(p.CoefficientOf(0), 5);
    EXPECT_EQ(p.CoefficientOf(2), 3);
}

TEST(Poly, ArithmeticAgreesWithEvaluationAtEveryPoint) {
    std::mt19937 rng(1234);
    for (int nTrial = 0; nTrial < 20; ++nTrial) {
        const CPoly a = RandomPoly(rng, nTrial % 9);
        const CPoly b = RandomPoly(rng, (nTrial * 5) % 13);
        const int s = static_cast<int>(rng() % 256);
        const int nDegree = nTrial % 4;
        const CPoly sum = a.Sum(b);
        const CPoly product = a.Multiply(b);
        const CPoly scaled = a.Scale(s);
        const CPoly term = a.MultiplyTerm(nDegree, s);
        // The largest degree here is 8 + 12 = 20, so two polynomials that agree at 256 points must
        // be identical.
        for (int x = 0; x < 256; ++x) {
            const int ax = a.Evaluate(x);
            const int bx = b.Evaluate(x);
            int xPower = 1;
            for (int i = 0; i < nDegree; ++i) xPower = ReferenceMultiply(xPower, x);
            ASSERT_EQ(sum.Evaluate(x), ax ^ bx);
            ASSERT_EQ(product.Evaluate(x), ReferenceMultiply(ax, bx));
            ASSERT_EQ(scaled.Evaluate(x), ReferenceMultiply(ax, s));
            ASSERT_EQ(term.Evaluate(x), ReferenceMultiply(ReferenceMultiply(ax, s), xPower));
        }
    }
}

TEST(Poly, EqualPolynomialsSumToZeroAndTermsShiftUp) {
    const CPoly p({9, 0, 4});
    EXPECT_TRUE(p.Sum(p).IsZero());
    EXPECT_EQ(CPoly({1, 3}).MultiplyTerm(2, 1).Coefficients(), (std::vector<std::int32_t>{1, 3, 0, 0}));
    EXPECT_EQ(CGaloisField::MakeTerm(3, 6).Coefficients(), (std::vector<std::int32_t>{6, 0, 0, 0}));
    // A zero coefficient must collapse to the zero polynomial, not to four stored zeros.
    EXPECT_TRUE(CGaloisField::MakeTerm(3, 0).IsZero());
    EXPECT_TRUE(p.Multiply(CGaloisField::ZeroPoly()).IsZero());
}
