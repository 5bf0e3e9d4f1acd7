/*
 * Draws a module matrix into a grey frame at any position, size and angle. It works backwards from
 * the frame: sample points in each pixel are turned into module coordinates, looked up and
 * averaged, which leaves no gaps and gives soft edges. RenderSymbol blends into whatever the frame
 * already holds, so several symbols can be drawn one after another; RenderSymbolFrame starts from
 * a plain ground.
 */
#include "tools/testsupport/SymbolImage.h"

#include <cmath>

namespace {
constexpr int kSubSamples = 4;    // per pixel and axis, for anti-aliased edges
constexpr double kPi = 3.14159265358979323846;
}  // namespace

void RenderSymbol(const std::vector<std::uint8_t>& vModules, int N, const CSymbolPlacement& placement,
                  std::vector<std::uint8_t>& vFrame, int nWidth, int nHeight) {
    const double dAngle = placement.m_fAngle * kPi / 180.0;
    const double dCos = std::cos(dAngle), dSin = std::sin(dAngle);
    const double dHalf = N * 0.5;
    const int kQuietZone = placement.m_nQuietZone;
    // The corners lie at most 1.4143 half-widths from the centre, so 1.5 covers every angle. With
    // N 21, quiet zone 4 and module size 2, the reach is 43.5 and the corners are about 41 away.
    const double dReach = (dHalf + kQuietZone) * placement.m_fModule * 1.5;
    // Inversion swaps the two greys, which turns the quiet zone dark as well.
    const int nDark = placement.m_bInverted ? placement.m_nLight : placement.m_nDark;
    const int nLight = placement.m_bInverted ? placement.m_nDark : placement.m_nLight;
    for (int y = 0; y < nHeight; ++y) {
        if (std::fabs(y - placement.m_fCentreY) > dReach) continue;
        for (int x = 0; x < nWidth; ++x) {
            if (std::fabs(x - placement.m_fCentreX) > dReach) continue;
            int nSum = 0, nInside = 0;
            for (int sy = 0; sy < kSubSamples; ++sy) {
                for (int sx = 0; sx < kSubSamples; ++sx) {
                    // Pixel x covers [x - 0.5, x + 0.5): its centre is at x.
                    double px = x - 0.5 + (sx + 0.5) / kSubSamples - placement.m_fCentreX;
                    double py = y - 0.5 + (sy + 0.5) / kSubSamples - placement.m_fCentreY;
                    // This is the inverse rotation, with the symbol's centre landing on dHalf. At
                    // angle 0, N 21 and module size 2, a point 3 pixels right of the centre gives
                    // 3 / 2 + 10.5 = 12, so column 12.
                    double u = (dCos * px + dSin * py) / placement.m_fModule + dHalf;
                    double v = (-dSin * px + dCos * py) / placement.m_fModule + dHalf;
                    if (u < -kQuietZone || v < -kQuietZone || u >= N + kQuietZone || v >= N + kQuietZone) {
                        // Samples beyond the quiet zone keep the old grey, so the border blends
                        // with the background.
                        nSum += vFrame[static_cast<std::size_t>(y) * nWidth + x];
                        continue;
                    }
                    ++nInside;
                    // floor matters left of and above the matrix: -0.3 must become -1, in the
                    // quiet zone, while a plain cast would give 0 and repeat the first column or
                    // row.
                    int c = static_cast<int>(std::floor(u)), r = static_cast<int>(std::floor(v));
                    bool bDark = r >= 0 && c >= 0 && r < N && c < N && vModules[static_cast<std::size_t>(r) * N + c];
                    nSum += bDark ? nDark : nLight;
                }
            }
            // Pixels the symbol does not touch are left alone. Elsewhere all 16 samples count: 4
            // dark ones of 0 and 12 of 255 give 3060 / 16 = 191.
            if (nInside > 0)
                vFrame[static_cast<std::size_t>(y) * nWidth + x] =
                    static_cast<std::uint8_t>(nSum / (kSubSamples * kSubSamples));
        }
    }
}

std::vector<std::uint8_t> RenderSymbolFrame(const std::vector<std::uint8_t>& vModules, int N,
                                            const CSymbolPlacement& placement, int nWidth, int nHeight) {
    // The ground has the same grey as the quiet zone, so no border shows around the symbol.
    std::uint8_t nGround = placement.m_bInverted ? placement.m_nDark : placement.m_nLight;
    std::vector<std::uint8_t> vFrame(static_cast<std::size_t>(nWidth) * nHeight, nGround);
    RenderSymbol(vModules, N, placement, vFrame, nWidth, nHeight);
    return vFrame;
}
