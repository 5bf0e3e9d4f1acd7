#include "tools/testsupport/EANRender.h"

#include <cmath>

namespace {

// Left-hand odd (L) and even (G) character encodings, seven modules each, as bit
// strings; the right-hand (R) encodings are the complements of L.
const char* const s_apszOdd[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const s_apszEven[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
// Which left-hand characters use the even set, per first digit.
const char* const s_apszParity[10] = {"OOOOOO", "OOEOEE", "OOEEOE", "OOEEEO", "OEOOEE",
                                      "OEEOOE", "OEEEOO", "OEOEOE", "OEOEEO", "OEEOEO"};

constexpr int kModules = 95;
constexpr int kSubSamples = 4;

}  // namespace

std::string EANModules(const std::string& strDigits) {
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
    for (std::size_t i = 0; i < strTwelveDigits.size(); ++i) nSum += (strTwelveDigits[i] - '0') * (i % 2 ? 3 : 1);
    return strTwelveDigits + static_cast<char>('0' + (10 - nSum % 10) % 10);
}

std::vector<std::uint8_t> RenderEAN(const std::string& strModules, const CEANRenderOptions& options) {
    const int nW = options.m_nWidth;
    const int nH = options.m_nHeight;
    const float cx = options.m_fCentreX < 0 ? nW * 0.5f : options.m_fCentreX;
    const float cy = options.m_fCentreY < 0 ? nH * 0.5f : options.m_fCentreY;
    const float fRad = options.m_fAngle * 3.14159265f / 180.0f;
    const float fCos = std::cos(fRad);
    const float fSin = std::sin(fRad);
    const int nLight = options.m_bInverted ? options.m_nDark : options.m_nLight;
    const int nDark = options.m_bInverted ? options.m_nLight : options.m_nDark;

    const float fLabelU = (kModules * 0.5f + options.m_fMargin) * options.m_fModule;
    const float fLabelV = options.m_fBarHeight * 0.5f + options.m_fMargin * options.m_fModule;
    unsigned nSeed = 7;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nW) * nH);
    for (int y = 0; y < nH; ++y) {
        for (int x = 0; x < nW; ++x) {
            int nSum = 0;
            for (int sy = 0; sy < kSubSamples; ++sy) {
                for (int sx = 0; sx < kSubSamples; ++sx) {
                    const float px = x + (sx + 0.5f) / kSubSamples - cx;
                    const float py = y + (sy + 0.5f) / kSubSamples - cy;
                    // Along the reading direction (u) and along the bars (v).
                    const float u = px * fCos + py * fSin;
                    const float v = -px * fSin + py * fCos;
                    if (std::fabs(u) > fLabelU || std::fabs(v) > fLabelV) {
                        nSum += options.m_nSurround;
                        continue;
                    }
                    const float fModule = std::floor(u / options.m_fModule + kModules * 0.5f);
                    const bool bBar = std::fabs(v) <= options.m_fBarHeight * 0.5f && fModule >= 0 &&
                                      fModule < kModules && strModules[static_cast<std::size_t>(fModule)] == '1';
                    nSum += bBar ? nDark : nLight;
                }
            }
            nSeed = nSeed * 1103515245u + 12345u;
            const int nNoise = options.m_nNoise > 0
                                   ? static_cast<int>((nSeed >> 16) % (2 * options.m_nNoise + 1)) - options.m_nNoise
                                   : 0;
            const int nValue = nSum / (kSubSamples * kSubSamples) + nNoise;
            vFrame[static_cast<std::size_t>(y) * nW + x] =
                static_cast<std::uint8_t>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
        }
    }
    return vFrame;
}
