// Module sampling: the grid of module centres in the frame, one Otsu threshold
// over those centres, and a correction of single modules against their four
// neighbours.

#include "base/Assert.h"
#include "base/Otsu.h"
#include "qr/QRCode.h"
#include "qr/VersionTables.h"

bool CQRCode::BuildGrid() {
    const int N = m_nDimension;
    if (N < qr::Dimension(QR_MIN_VERSION)) return false;
    const int nSide = N + 2;
    m_vGridGreys.clear();
    m_vGridModules.clear();
    const std::size_t nPoints = static_cast<std::size_t>(nSide) * nSide;
    std::unique_ptr<QRPoint[]> pGrid(new QRPoint[nPoints]);
    // The grey value under each point is read here, where its pixel is known to be
    // inside: sampling reads each several times over.
    const qr::CImageView image = Grayscale();
    const bool bGreys = !image.IsEmpty();
    if (bGreys) m_vGridGreys.resize(nPoints);
    // One ring of modules outside the symbol is mapped too: the neighbour
    // correction of the outermost modules reads it.
    for (int c = 0; c < nSide; ++c) {
        for (int r = 0; r < nSide; ++r) {
            QRPoint P = qr::MapPoint(m_Mapping, static_cast<float>(c) - 0.5f, static_cast<float>(r) - 0.5f);
            const int x = qr::RoundPixel(P.x), y = qr::RoundPixel(P.y);
            if (!image.Contains(x, y)) {
                Trace("Couldn't build grid");
                m_pGrid.reset();
                m_vGridGreys.clear();
                return false;
            }
            const std::size_t i = static_cast<std::size_t>(r) * nSide + c;
            pGrid[i] = P;
            if (bGreys) m_vGridGreys[i] = static_cast<std::int16_t>(image.At(x, y));
        }
    }
    m_pGrid = std::move(pGrid);
    return true;
}

const std::int16_t* CQRCode::GridGreys() {
    const qr::CImageView image = Grayscale();
    if (image.IsEmpty() || !m_pGrid || m_nDimension < qr::Dimension(QR_MIN_VERSION)) return nullptr;
    // The grey values under the grid points, read once per grid: both layouts and
    // the neighbour correction read them several times over.
    const std::size_t nPoints = static_cast<std::size_t>(m_nDimension + 2) * static_cast<std::size_t>(m_nDimension + 2);
    if (m_vGridGreys.size() != nPoints) {
        m_vGridGreys.resize(nPoints);
        for (std::size_t i = 0; i < nPoints; ++i) m_vGridGreys[i] = static_cast<std::int16_t>(image.AtPoint(m_pGrid[i]));
    }
    return m_vGridGreys.data();
}

bool CQRCode::SampleModules(bool bRowMajor) {
    // Both layouts hold the same modules: the grid's are classified and corrected
    // once, and each layout is a copy or the transpose of them.
    if (m_vGridModules.empty() || m_nGridModulesInverted != m_bInverted) {
        if (!SampleGridModules()) return false;
    }
    const int N = m_nDimension;
    std::unique_ptr<std::uint8_t[]> pModules(new std::uint8_t[static_cast<std::size_t>(N) * N]);
    for (int k = 0; k < N; ++k) {
        for (int l = 0; l < N; ++l) {
            // Element [k * N + l]: module (k, l) row-major, module (l, k) transposed.
            const int nRow = bRowMajor ? k : l, nColumn = bRowMajor ? l : k;
            pModules[static_cast<std::size_t>(k) * N + l] = m_vGridModules[static_cast<std::size_t>(nRow) * N + nColumn];
        }
    }
    m_pModules = std::move(pModules);
    return true;
}

bool CQRCode::SampleGridModules() {
    const std::int16_t* pGreys = GridGreys();
    if (pGreys == nullptr) return false;
    const int N = m_nDimension;
    const int nSide = N + 2;
    auto grey = [&](int r, int c) { return static_cast<int>(pGreys[r * nSide + c]); };

    // BuildGrid keeps every grid point inside the frame; a grid made for another
    // frame is refused here rather than read outside this one.
    float fHistogram[256] = {};
    for (int r = 1; r <= N; ++r) {
        for (int c = 1; c <= N; ++c) {
            const int g = grey(r, c);
            if (g == qr::CImageView::kOutside) return false;
            fHistogram[g] += 1.0f;
        }
    }
    const float fScale = 1.0f / (static_cast<float>(N) * static_cast<float>(N));
    for (float& f : fHistogram) f *= fScale;
    const int T = GetOtsuThreshold(fHistogram);

    std::unique_ptr<std::uint8_t[]> pModules(new std::uint8_t[static_cast<std::size_t>(N) * N]);
    for (int nRow = 0; nRow < N; ++nRow) {
        for (int nColumn = 0; nColumn < N; ++nColumn) {
            int g = grey(nRow + 1, nColumn + 1);
            bool bDark = m_bInverted ? g >= T : g <= T;
            pModules[static_cast<std::size_t>(nRow) * N + nColumn] = bDark ? 1 : 0;
        }
    }
    m_pModules = std::move(pModules);
    RefineModules(true, T);
    m_vGridModules.assign(m_pModules.get(), m_pModules.get() + static_cast<std::size_t>(N) * N);
    m_nGridModulesInverted = m_bInverted;
    return true;
}

bool CQRCode::SampleBinaryModules(bool bRowMajor) {
    const qr::CImageView image = Binary();
    if (image.IsEmpty() || !m_pGrid || m_nDimension < qr::Dimension(QR_MIN_VERSION)) return false;
    const int N = m_nDimension;
    const int nSide = N + 2;
    const std::uint8_t nDark = DarkPixel();
    std::unique_ptr<std::uint8_t[]> pModules(new std::uint8_t[static_cast<std::size_t>(N) * N]);
    for (int k = 0; k < N; ++k) {
        for (int l = 0; l < N; ++l) {
            int nRow = bRowMajor ? k : l, nColumn = bRowMajor ? l : k;
            int v = image.AtPoint(m_pGrid[(nRow + 1) * nSide + nColumn + 1]);
            pModules[static_cast<std::size_t>(k) * N + l] = v == nDark ? 1 : 0;
        }
    }
    m_pModules = std::move(pModules);
    return true;
}

void CQRCode::RefineModules(bool bRowMajor, int T) {
    ASSERT(m_pImgGrayscale);
    const std::int16_t* pGreys = GridGreys();
    if (pGreys == nullptr || !m_pModules) return;
    const int N = m_nDimension;
    const int nSide = N + 2;
    auto grey = [&](int r, int c) { return static_cast<int>(pGreys[r * nSide + c]); };
    const std::uint8_t nDarkIfLow = m_bInverted ? 0 : 1;
    const bool bInverted = m_bInverted != 0;
    // Every module's outcome is worked out and then chosen without a branch: the
    // comparisons depend on the picture and would be mispredicted about as often
    // as not.
    for (int k = 0; k < N; ++k) {
        for (int l = 0; l < N; ++l) {
            int a = bRowMajor ? k : l, b = bRowMajor ? l : k;
            int C = grey(a + 1, b + 1);
            int L = grey(a + 1, b), R = grey(a + 1, b + 2);
            int U = grey(a, b + 1), D = grey(a + 2, b + 1);
            // Only a grid made for another frame reaches outside this one.
            const bool bOutside = (C | L | R | U | D) < 0;
            const bool bMinH = (L > C) & (R > C), bMaxH = (L < C) & (R < C);
            const bool bMinV = (U > C) & (D > C), bMaxV = (U < C) & (D < C);
            const bool bExtremeH = bMinH | bMaxH, bExtremeV = bMinV | bMaxV;
            std::uint8_t& nElement = m_pModules[static_cast<std::size_t>(k) * N + l];
            // A centre darker (lighter) than all four neighbours is a lone dark (light)
            // module that the threshold may have missed. An extremum in one direction
            // only: compare with the local mean, the symbol's threshold counted as a
            // fifth neighbour.
            const int nMean = (L + R + U + D + T) / 5;
            const std::uint8_t nByMean = (bInverted ? C >= nMean : C <= nMean) ? 1 : 0;
            std::uint8_t nValue = nElement;
            nValue = bExtremeH != bExtremeV ? nByMean : nValue;
            nValue = bMaxH & bMaxV ? static_cast<std::uint8_t>(1 - nDarkIfLow) : nValue;
            nValue = bMinH & bMinV ? nDarkIfLow : nValue;
            nElement = bOutside ? nElement : nValue;
        }
    }
}
