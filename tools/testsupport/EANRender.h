#pragma once
// Test-time EAN-13 / UPC-A renderer: the 95 modules of a code and a camera-like
// grey frame showing it at any position, size and angle.

#include <cstdint>
#include <string>
#include <vector>

// The modules of a 13-digit EAN code ('1' dark, '0' light, guards included), or an
// empty string when strDigits is not 13 digits. A UPC-A code is its 12 digits with a
// leading 0. The check digit is taken as given, so wrong codes can be drawn too.
std::string EANModules(const std::string& strDigits);
// The same with the parities of the left-hand group given ('O' odd, 'E' even, six
// letters) instead of taken from the first digit, which is then not drawn: codes
// with a parity pattern that no first digit has can be drawn too. Empty when the
// digits or the letters are malformed.
std::string EANModulesWithParity(const std::string& strDigits, const std::string& strParity);

// The 13 digits with the check digit computed for the first 12.
std::string WithEANCheckDigit(const std::string& strTwelveDigits);

struct CEANRenderOptions {
    int m_nWidth = 320;
    int m_nHeight = 240;
    float m_fModule = 2.0f;      // pixels per module
    float m_fAngle = 0.0f;       // degrees; 0 reads left to right, 90 top to bottom
    float m_fCentreX = -1.0f;    // centre of the bar field; -1 puts it at the frame centre
    float m_fCentreY = -1.0f;
    float m_fBarHeight = 60.0f;  // pixels
    std::uint8_t m_nDark = 40;
    std::uint8_t m_nLight = 210;
    std::uint8_t m_nSurround = 130;  // the scene around the label
    float m_fMargin = 12.0f;         // label beyond the bars, in modules, on every side
    int m_nNoise = 4;                // uniform noise of +-m_nNoise grey levels, fixed seed
    bool m_bInverted = false;        // light bars on a dark label
    float m_fInkSpread = 0.0f;       // modules each bar grows by on either side (negative: shrinks)
    float m_fBlur = 0.0f;            // Gaussian blur of the camera, sigma in pixels, before the noise
};

// A frame of m_nWidth x m_nHeight grey bytes, row-major: the code on its label on a
// plain surround. Each pixel is the mean of 4 x 4 sub-samples, so edges are
// anti-aliased as in a camera picture; then blurred and given noise, as set.
std::vector<std::uint8_t> RenderEAN(const std::string& strModules, const CEANRenderOptions& options);
