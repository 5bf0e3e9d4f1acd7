/*
 * Draws EAN codes in two stages: digits become a string of 95 modules, and that string becomes a
 * grey frame. EANModules only looks up the parity pattern and leaves the checks and the encoding
 * to EANModulesWithParity. RenderEAN maps each sub-sample of the frame back into the code's own
 * axes, looks up what lies there, then blurs and adds noise. It needs the full 95 characters,
 * since the lookup indexes them without checking the length.
 */
#include "tools/testsupport/EANRender.h"

#include <algorithm>
#include <cmath>

namespace {

// Left-hand odd (L) and even (G) character encodings, seven modules each, as bit
// strings; the right-hand (R) encodings are the complements of L.
const char* const s_apszOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// Each entry is the odd one complemented and read backwards: for 0, 0001101 gives 1110010,
// reversed 0100111.
const char* const s_apszEven[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
// Which left-hand characters use the even set, per first digit.
const char* const s_apszParity[10] = {"OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
                                      "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};

// Guards of 3, 5 and 3 modules and two groups of six characters: 3 + 42 + 5 + 42 + 3.
constexpr int kModules = 95;
constexpr int kSubSamples = 4;

// Whether the point fAt (in modules from the first bar's left edge) lies on a bar
// that ink spread widens by fSpread modules on either side.
bool IsBarAt(const std::string& strModules, float fAt, float fSpread) {
    auto Dark = [&](float f) {
        // floor, not a cast: a cast would turn -0.3 into module 0 and widen the first bar to the
        // left.
        const float fModule = std::floor(f);
        return fModule >= 0 && fModule < kModules && strModules[static_cast<std::size_t>(fModule)] == '1';
    };
    // With a bar on module 3 and a spread of 0.2, the point 4.1 is dark because 3.9 is. With -0.2,
    // the point 3.1 is light because 2.9 is. Only three points are looked at, so the spread should
    // stay within one module, the narrowest bar or gap.
    if (fSpread >= 0.0f) return Dark(fAt) || Dark(fAt - fSpread) || Dark(fAt + fSpread);
    return Dark(fAt) && Dark(fAt + fSpread) && Dark(fAt - fSpread);
}

// Blurs the frame in place with a separable Gaussian of the given sigma.
void Blur(std::vector<float>& vFrame, int nW, int nH, float fSigma) {
    // The kernel reaches three sigmas each way: sigma 1 gives radius 3 and seven weights. Sigma
    // must be above zero, as it is a divisor below.
    const int nRadius = static_cast<int>(std::ceil(3.0f * fSigma));
    std::vector<float> vKernel(2 * nRadius + 1);
    float fSum = 0.0f;
    for (int k = -nRadius; k <= nRadius; ++k) fSum += vKernel[k + nRadius] = std::exp(-0.5f * k * k / (fSigma * fSigma));
    // With weights that sum to 1, flat areas keep their grey level.
    for (float& f : vKernel) f /= fSum;
    // The first pass writes here because it still needs the unblurred neighbours. Both passes
    // repeat the border pixel beyond the frame's edge.
    std::vector<float> vTemp(vFrame.size());
    for (int y = 0; y < nH; ++y)
        for (int x = 0; x < nW; ++x) {
            float f = 0.0f;
            for (int k = -nRadius; k <= nRadius; ++k)
                f += vKernel[k + nRadius] * vFrame[static_cast<std::size_t>(y) * nW + std::clamp(x + k, 0, nW - 1)];
            vTemp[static_cast<std::size_t>(y) * nW + x] = f;
        }
    for (int y = 0; y < nH; ++y)
        for (int x = 0; x < nW; ++x) {
            float f = 0.0f;
            for (int k = -nRadius; k <= nRadius; ++k)
                f += vKernel[k + nRadius] * vTemp[static_cast<std::size_t>(std::clamp(y + k, 0, nH - 1)) * nW + x];
            vFrame[static_cast<std::size_t>(y) * nW + x] = f;
        }
}

}  // namespace

std::string EANModules(const std::string& strDigits) {
    // The first digit is checked here because it indexes the parity table before the full check
    // runs.
    if (strDigits.empty() || strDigits[0] < '0' || strDigits[0] > '9') return {};
    return EANModulesWithParity(strDigits, s_apszParity[strDigits[0] - '0']);
}

std::string EANModulesWithParity(const std::string& strDigits, const std::string& strParity) {
    if (strDigits.size() != 13 || strParity.size() != 6) return {};
    for (char c : strDigits)
        if (c < '0' || c > '9') return {};
    for (char c : strParity)
        if (c != 'O' && c != 'E') return {};
    std::string strModules = "101";
    // Starts at digit 1: digit 0 shows only through the parity pattern.
    for (int i = 1; i <= 6; ++i)
        strModules += (strParity[i - 1] == 'E' ? s_apszEven : s_apszOdd)[strDigits[i] - '0'];
    strModules += "01010";
    for (int i = 7; i <= 12; ++i)
        for (const char* p = s_apszOdd[strDigits[i] - '0']; *p; ++p) strModules += *p == '1' ? '0' : '1';
    strModules += "101";
    return strModules;
}

std::string WithEANCheckDigit(const std::string& strTwelveDigits) {
    int nSum = 0;
    // Weights run 1, 3, 1, 3 from the left: 590123412345 sums to 83, so the check digit is 7. The
    // outer % 10 below turns a 10 into 0 when the sum is a multiple of ten.
    for (std::size_t i = 0; i < strTwelveDigits.size(); ++i) nSum += (strTwelveDigits[i] - '0') * (i % 2 ? 3 : 1);
    return strTwelveDigits + static_cast<char>('0' + (10 - nSum % 10) % 10);
}

std::vector<std::uint8_t> RenderEAN(const std::string& strModules, const CEANRenderOptions& options) {
    const int nW = options.m_nWidth;
    const int nH = options.m_nHeight;
    const float cx = options.m_fCentreX < 0 ? nW * 0.5f : options.m_fCentreX;
    const float cy = options.m_fCentreY < 0 ? nH * 0.5f : options.m_fCentreY;
    // As y grows downwards in the frame, a positive angle turns the code clockwise.
    const float fRad = options.m_fAngle * 3.14159265f / 180.0f;
    const float fCos = std::cos(fRad);
    const float fSin = std::sin(fRad);
    const int nLight = options.m_bInverted ? options.m_nDark : options.m_nLight;
    const int nDark = options.m_bInverted ? options.m_nLight : options.m_nDark;

    // Half the label's size: the defaults give (47.5 + 12) * 2 = 119 pixels along the code and 30
    // + 24 = 54 along the bars.
    const float fLabelU = (kModules * 0.5f + options.m_fMargin) * options.m_fModule;
    const float fLabelV = options.m_fBarHeight * 0.5f + options.m_fMargin * options.m_fModule;
    std::vector<float> vClean(static_cast<std::size_t>(nW) * nH);
    for (int y = 0; y < nH; ++y) {
        for (int x = 0; x < nW; ++x) {
            int nSum = 0;
            for (int sy = 0; sy < kSubSamples; ++sy) {
                for (int sx = 0; sx < kSubSamples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875
                    // of the pixel.
                    const float px = x + (sx + 0.5f) / kSubSamples - cx;
                    const float py = y + (sy + 0.5f) / kSubSamples - cy;
                    // Along the reading direction (u) and along the bars (v).
                    const float u = px * fCos + py * fSin;
                    const float v = -px * fSin + py * fCos;
                    if (std::fabs(u) > fLabelU || std::fabs(v) > fLabelV) {
                        nSum += options.m_nSurround;
                        continue;
                    }
                    // u counts pixels from the centre; dividing by the module width and adding
                    // 47.5 gives modules from the first bar's left edge. At 2 pixels per module, u
                    // = -95 is module 0.
                    const bool bBar = std::fabs(v) <= options.m_fBarHeight * 0.5f &&
                                      IsBarAt(strModules, u / options.m_fModule + kModules * 0.5f, options.m_fInkSpread);
                    nSum += bBar ? nDark : nLight;
                }
            }
            vClean[static_cast<std::size_t>(y) * nW + x] = static_cast<float>(nSum / (kSubSamples * kSubSamples));
        }
    }
    if (options.m_fBlur > 0.0f) Blur(vClean, nW, nH, options.m_fBlur);
    unsigned nSeed = 7;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nW) * nH);
    for (std::size_t i = 0; i < vFrame.size(); ++i) {
        // The fixed seed makes equal options give equal frames. The noise comes from the upper
        // bits, as the low bits of such a generator repeat quickly. For a noise of 4, the
        // remainder 0 to 8 is shifted to -4 to 4.
        nSeed = nSeed * 1103515245u + 12345u;
        const int nNoise =
            options.m_nNoise > 0 ? static_cast<int>((nSeed >> 16) % (2 * options.m_nNoise + 1)) - options.m_nNoise : 0;
        const int nValue = static_cast<int>(vClean[i] + 0.5f) + nNoise;
        vFrame[i] = static_cast<std::uint8_t>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
    }
    return vFrame;
}
