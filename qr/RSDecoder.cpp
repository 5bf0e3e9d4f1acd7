#include "qr/RSDecoder.h"

#include <utility>

namespace {

// The most error-correction codewords a QR block has.
constexpr int s_nMaxEcc = 30;

// m_Table[i][x] = x * 2^i: one lookup per step of Horner's rule at 2^i.
struct CPowerProducts {
    std::uint8_t m_Table[s_nMaxEcc][256] = {};
};

constexpr CPowerProducts BuildPowerProducts() {
    CPowerProducts products;
    for (int i = 0; i < s_nMaxEcc; ++i) {
        for (int x = 1; x < 256; ++x) {
            int nLog = g_GfLog[x] + i;
            if (nLog >= 255) nLog -= 255;
            products.m_Table[i][x] = static_cast<std::uint8_t>(g_GfExp[nLog]);
        }
    }
    return products;
}

constexpr CPowerProducts s_PowerProducts = BuildPowerProducts();

}  // namespace

void CRSDecoder::Correct(std::vector<std::int32_t>& vBlock, int nEccCount) {
    m_bCorrected = false;
    m_nErrors = 0;
    const int nLength = static_cast<int>(vBlock.size());
    // Positions are told apart by their power of 2, which repeats after 255.
    ASSERT(nEccCount > 0 && nEccCount <= s_nMaxEcc && nEccCount < nLength && nLength < 256);
    if (nEccCount <= 0 || nEccCount > s_nMaxEcc || nEccCount >= nLength || nLength >= 256) return;

    std::vector<std::int32_t> vSyndromes;
    if (!ComputeSyndromes(vBlock, nEccCount, vSyndromes)) {
        m_bCorrected = true;
        return;
    }

    CPoly sigma = CGaloisField::OnePoly();
    CPoly omega = CGaloisField::ZeroPoly();
    if (!SolveKeyEquation(CGaloisField::MakeTerm(nEccCount, 1), CPoly(vSyndromes), nEccCount, sigma, omega)) return;
    // Non-zero syndromes always mean at least one error: a constant locator is a
    // failure, not a clean block. With an odd number of ECC codewords the key
    // equation can also yield a locator for (E + 1) / 2 errors; that many lie beyond
    // the distance at which the nearest code word is sure to be the one sent, so
    // such a block is refused rather than possibly corrected into another one.
    if (sigma.GetDegree() == 0 || sigma.GetDegree() > nEccCount / 2) return;

    std::vector<int> vLocations;
    if (!ChienSearch(sigma, nLength, vLocations)) return;
    std::vector<int> vMagnitudes;
    Forney(omega, vLocations, vMagnitudes);

    std::vector<std::int32_t> vFixed(vBlock);
    for (std::size_t k = 0; k < vLocations.size(); ++k) {
        const int nPosition = nLength - 1 - CGaloisField::Log(vLocations[k]);
        if (nPosition < 0 || nPosition >= nLength) return;
        vFixed[static_cast<std::size_t>(nPosition)] ^= vMagnitudes[k];
    }
    // A locator of full degree with an evaluator that does not fit it gives values
    // that leave the block off the code; only a block with zero syndromes is accepted.
    std::vector<std::int32_t> vCheck;
    if (ComputeSyndromes(vFixed, nEccCount, vCheck)) return;

    vBlock.swap(vFixed);
    m_nErrors = static_cast<std::int32_t>(vLocations.size());
    m_bCorrected = true;
}

// Fills vSyndromes with the block's values at 2^0 .. 2^(E-1), 2^0's last, so that they
// read as the syndrome polynomial highest degree first. True when any is non-zero.
// This is all the work an undamaged block costs: the E evaluations run side by side,
// codeword by codeword, so that they do not wait on each other.
bool CRSDecoder::ComputeSyndromes(const std::vector<std::int32_t>& vBlock, int nEccCount, std::vector<std::int32_t>& vSyndromes) {
    ASSERT(nEccCount > 0 && nEccCount <= s_nMaxEcc);
    if (nEccCount > s_nMaxEcc) nEccCount = s_nMaxEcc;
    std::uint8_t values[s_nMaxEcc] = {};
    for (std::int32_t c : vBlock) {
        const auto nCodeword = static_cast<std::uint8_t>(c);
        for (int i = 0; i < nEccCount; ++i) values[i] = static_cast<std::uint8_t>(s_PowerProducts.m_Table[i][values[i]] ^ nCodeword);
    }
    vSyndromes.assign(static_cast<std::size_t>(nEccCount), 0);
    bool bAnyError = false;
    for (int i = 0; i < nEccCount; ++i) {
        vSyndromes[static_cast<std::size_t>(nEccCount - 1 - i)] = values[i];
        bAnyError |= values[i] != 0;
    }
    return bAnyError;
}

// Long division: dividend = quotient * divisor + remainder, with the remainder's
// degree below the divisor's. Each step cancels the remainder's leading term.
void CRSDecoder::Divide(const CPoly& dividend, const CPoly& divisor, CPoly& quotient, CPoly& remainder) {
    std::vector<std::int32_t> vRemainder = dividend.Coefficients();
    const std::vector<std::int32_t>& vDivisor = divisor.Coefficients();
    if (divisor.IsZero() || vRemainder.size() < vDivisor.size()) {
        quotient = CGaloisField::ZeroPoly();
        remainder = dividend;
        return;
    }
    const int nLeadInverse = CGaloisField::Inverse(vDivisor[0]);
    std::vector<std::int32_t> vQuotient(vRemainder.size() - vDivisor.size() + 1, 0);
    for (std::size_t i = 0; i < vQuotient.size(); ++i) {
        if (vRemainder[i] == 0) continue;
        const int nScale = CGaloisField::Multiply(vRemainder[i], nLeadInverse);
        vQuotient[i] = nScale;
        for (std::size_t j = 0; j < vDivisor.size(); ++j) vRemainder[i + j] ^= CGaloisField::Multiply(vDivisor[j], nScale);
    }
    quotient = CPoly(std::move(vQuotient));
    remainder = CPoly(std::move(vRemainder));
}

// The Euclidean algorithm on x^R and S(x), stopped once the remainder's degree falls
// below R / 2: the last multiplier gives the error locator, the remainder the error
// evaluator, both scaled so that the locator's constant term is 1.
bool CRSDecoder::SolveKeyEquation(CPoly a, CPoly b, int nR, CPoly& sigma, CPoly& omega) {
    if (a.GetDegree() < b.GetDegree()) std::swap(a, b);
    CPoly rLast = std::move(a);
    CPoly r = std::move(b);
    CPoly tLast = CGaloisField::ZeroPoly();
    CPoly t = CGaloisField::OnePoly();

    while (r.GetDegree() >= nR / 2) {
        CPoly rLastLast = std::move(rLast);
        CPoly tLastLast = std::move(tLast);
        rLast = r;
        tLast = t;
        // rLast's degree is at least R / 2 > 0 here, so it is never zero.
        ASSERT(!rLast.IsZero());
        if (rLast.IsZero()) return false;

        CPoly q = CGaloisField::ZeroPoly();
        Divide(rLastLast, rLast, q, r);
        t = q.Multiply(tLast).Sum(tLastLast);
    }

    const int nSigmaAtZero = t.CoefficientOf(0);
    if (nSigmaAtZero == 0) return false;
    const int nInverse = CGaloisField::Inverse(nSigmaAtZero);
    sigma = t.Scale(nInverse);
    omega = r.Scale(nInverse);
    return true;
}

// The error locators X (field elements) with sigma(1/X) = 0. Only the block's own
// positions p are tried (X = 2^(length - 1 - p)); a root elsewhere would point outside
// the block, so missing it fails the search just as it would fail the correction.
// Each term sigma_j x^j is kept as its logarithm, which falls by j from one point
// 2^-k to the next, so a point costs one lookup per term.
bool CRSDecoder::ChienSearch(const CPoly& sigma, int nLength, std::vector<int>& vLocations) {
    vLocations.clear();
    const int nDegree = sigma.GetDegree();
    if (nDegree == 1) {
        vLocations.push_back(sigma.CoefficientOf(1));
        return true;
    }
    std::vector<int> vTermLogs;
    std::vector<int> vTermSteps;
    for (int j = 1; j <= nDegree; ++j) {
        const int nCoefficient = sigma.CoefficientOf(j);
        if (nCoefficient == 0) continue;
        vTermLogs.push_back(CGaloisField::Log(nCoefficient));
        vTermSteps.push_back(j % 255);
    }
    const int nConstant = sigma.CoefficientOf(0);
    for (int nLog = 0; nLog < nLength && static_cast<int>(vLocations.size()) <= nDegree; ++nLog) {
        // Here vTermLogs[k] = log(sigma_j) - j * nLog (mod 255): the term at 2^-nLog.
        int nValue = nConstant;
        for (std::size_t k = 0; k < vTermLogs.size(); ++k) {
            nValue ^= g_GfExp[vTermLogs[k]];
            vTermLogs[k] -= vTermSteps[k];
            if (vTermLogs[k] < 0) vTermLogs[k] += 255;
        }
        if (nValue == 0) vLocations.push_back(g_GfExp[nLog]);
    }
    return static_cast<int>(vLocations.size()) == nDegree;
}

// Forney's formula for a code whose first root is 2^0:
// e_k = omega(1/X_k) / prod_{j != k} (1 + X_j / X_k).
void CRSDecoder::Forney(const CPoly& omega, const std::vector<int>& vLocations, std::vector<int>& vMagnitudes) {
    vMagnitudes.assign(vLocations.size(), 0);
    for (std::size_t k = 0; k < vLocations.size(); ++k) {
        const int nXInverse = CGaloisField::Inverse(vLocations[k]);
        int nDenominator = 1;
        for (std::size_t j = 0; j < vLocations.size(); ++j) {
            if (j != k) nDenominator = CGaloisField::Multiply(nDenominator, 1 ^ CGaloisField::Multiply(vLocations[j], nXInverse));
        }
        ASSERT(nDenominator != 0);
        if (nDenominator == 0) continue;
        vMagnitudes[k] = CGaloisField::Multiply(omega.Evaluate(nXInverse), CGaloisField::Inverse(nDenominator));
    }
}
