#pragma once
// Test-only rendering of a module matrix into a grayscale frame: a symbol of a
// given module size, turned and placed anywhere, with anti-aliased edges, so that
// readers can be tested on pictures whose every module is known.

#include <cstdint>
#include <vector>

struct CSymbolPlacement {
    float m_fModule = 4.0f;   // pixels per module
    float m_fAngle = 0.0f;    // degrees, clockwise in the picture
    float m_fCentreX = 0.0f;  // where the symbol's centre lands
    float m_fCentreY = 0.0f;
    bool m_bInverted = false;  // light modules on dark ground
    std::uint8_t m_nDark = 30;
    std::uint8_t m_nLight = 220;
    int m_nQuietZone = 4;      // modules of light ground drawn around the symbol
};

// Draws the N x N matrix (element [row * N + column], 1 = dark) onto pFrame
// (nWidth x nHeight bytes, already filled with the ground); everything outside
// the symbol keeps its value except the quiet zone of light modules around it.
void RenderSymbol(const std::vector<std::uint8_t>& vModules, int N, const CSymbolPlacement& placement,
                  std::vector<std::uint8_t>& vFrame, int nWidth, int nHeight);

// The same with a frame of light ground made here.
std::vector<std::uint8_t> RenderSymbolFrame(const std::vector<std::uint8_t>& vModules, int N,
                                            const CSymbolPlacement& placement, int nWidth, int nHeight);
