#include "platform/camera/SyntheticScene.h"

#include "platform/camera/PixelFormats.h"
#include "platform/camera/SceneCodes.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

// The scene's formats: the first one that fits a phone's screen is the
// 352 x 288 YUY2 one, which needs the graph's converter; one format reports
// only the bare video header.
const std::vector<CCaptureFormat> s_vDefaultFormats = {
    {EPixelFormat::Rgb24, 640, 480, true},
    {EPixelFormat::Yuy2, 352, 288, true},
    {EPixelFormat::Rgb565, 320, 240, true},
    {EPixelFormat::Rgb565, 176, 144, true},
    {EPixelFormat::Rgb565, 160, 120, false},
};

// Table units: the width of the picture is 1.
constexpr double kCardSpacing = 1.5;  // between the centres of two cards
constexpr double kQrCardHeight = 0.88;  // of the picture's height
constexpr int kQrMarginModules = 5;   // paper around the symbol, quiet zone included
constexpr double kEanCardWidth = 0.97;
constexpr int kEanQuietModules = 9;
constexpr double kEanBarHeight = 0.55;  // of the picture's height
constexpr double kEanCardHeight = 0.75;
// The shake: amplitude in picture widths and frequencies in cycles per shake.
constexpr double kShakeX = 0.025;
constexpr double kShakeY = 0.02;
constexpr double kShakeCyclesX = 5.3;
constexpr double kShakeCyclesY = 4.1;
// Sensor noise, +- grey levels.
constexpr int kNoise = 5;
// Texture pixels per table unit.
constexpr double kTextureScale = 420;
constexpr int kTextureSide = 256;

struct CRgb {
    double r, g, b;
};
constexpr CRgb kPaper{236, 233, 224};
constexpr CRgb kInk{28, 28, 34};

// The process-wide scene clock: its epoch moves forward when a camera starts
// over a card that is already at rest.
struct CSceneClock {
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_tEpoch = std::chrono::steady_clock::now();
};

CSceneClock& SceneClock() {
    static CSceneClock* s_pClock = new CSceneClock;
    return *s_pClock;
}

// A value-noise wood texture, made once.
const std::vector<std::uint8_t>& TableTexture() {
    static const std::vector<std::uint8_t> s_vTexture = [] {
        std::vector<double> vLattice(16 * 16);
        std::uint32_t nState = 12345;
        for (double& f : vLattice) {
            nState = nState * 1664525u + 1013904223u;
            f = (nState >> 8) / double(1 << 24);
        }
        auto Noise = [&](double u, double v) {
            int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
            double fu = u - iu, fv = v - iv;
            auto L = [&](int a, int b) { return vLattice[((b & 15) * 16) + (a & 15)]; };
            double top = L(iu, iv) * (1 - fu) + L(iu + 1, iv) * fu;
            double bottom = L(iu, iv + 1) * (1 - fu) + L(iu + 1, iv + 1) * fu;
            return top * (1 - fv) + bottom * fv;
        };
        std::vector<std::uint8_t> v(kTextureSide * kTextureSide * 3);
        for (int y = 0; y < kTextureSide; ++y)
            for (int x = 0; x < kTextureSide; ++x) {
                // Grain runs along x: stretched noise, plus finer detail.
                double u = x * 16.0 / kTextureSide, w = y * 16.0 / kTextureSide;
                double f = 0.6 * Noise(u * 0.25, w * 2) + 0.3 * Noise(u, w * 4) + 0.1 * Noise(u * 4, w * 8);
                double rings = 0.5 + 0.5 * std::sin(f * 18);
                double k = 0.75 + 0.25 * rings;
                std::uint8_t* p = &v[(static_cast<std::size_t>(y) * kTextureSide + x) * 3];
                p[0] = static_cast<std::uint8_t>(150 * k);
                p[1] = static_cast<std::uint8_t>(108 * k);
                p[2] = static_cast<std::uint8_t>(68 * k);
            }
        return v;
    }();
    return s_vTexture;
}

double SmoothStep(double f) { return f * f * (3 - 2 * f); }

double CardX(int nCard) { return -nCard * kCardSpacing; }

int PositiveModulo(int n, int m) { return ((n % m) + m) % m; }

// Where the camera looks at a scene time: the centre of the picture in table units.
void ViewCentre(double fSceneMs, double* pX, double* pY) {
    int nCard = CSyntheticScene::CardAt(fSceneMs);
    double fPhase = fSceneMs - CSyntheticScene::kLeadInMs - nCard * CSyntheticScene::kCardMs;
    *pY = 0;
    if (nCard < 0) {
        // The bare table where a card before the first would lie.
        *pX = CardX(-1);
        return;
    }
    if (fPhase < CSyntheticScene::kApproachMs) {
        double f = SmoothStep(fPhase / CSyntheticScene::kApproachMs);
        *pX = CardX(nCard - 1) + (CardX(nCard) - CardX(nCard - 1)) * f;
        return;
    }
    *pX = CardX(nCard);
    fPhase -= CSyntheticScene::kApproachMs;
    if (fPhase < CSyntheticScene::kShakeMs) {
        double s = fPhase / CSyntheticScene::kShakeMs;
        double fDecay = 1 - s;
        *pX += kShakeX * fDecay * std::sin(2 * M_PI * kShakeCyclesX * s);
        *pY += kShakeY * fDecay * std::sin(2 * M_PI * kShakeCyclesY * s + 1);
    }
}

// Whether a point of a card (card coordinates: table units from its centre)
// is ink, paper, or off the card.
enum class ESurface { Table, Paper, Ink };

ESurface CardSurface(const CSceneCode& code, double fAspect, double x, double y) {
    if (code.m_eKind == ESceneCodeKind::Qr) {
        double fSide = kQrCardHeight * fAspect;
        double fModule = fSide / (code.m_nColumns + 2 * kQrMarginModules);
        if (std::fabs(x) >= fSide / 2 || std::fabs(y) >= fSide / 2) return ESurface::Table;
        int nCol = static_cast<int>(std::floor((x + fSide / 2) / fModule)) - kQrMarginModules;
        int nRow = static_cast<int>(std::floor((y + fSide / 2) / fModule)) - kQrMarginModules;
        if (nCol < 0 || nRow < 0 || nCol >= code.m_nColumns || nRow >= code.m_nRows) return ESurface::Paper;
        return code.m_ppRows[nRow][nCol] == '#' ? ESurface::Ink : ESurface::Paper;
    }
    double fHeight = kEanCardHeight * fAspect;
    if (std::fabs(x) >= kEanCardWidth / 2 || std::fabs(y) >= fHeight / 2) return ESurface::Table;
    double fModule = kEanCardWidth / (code.m_nColumns + 2 * kEanQuietModules);
    int nCol = static_cast<int>(std::floor((x + kEanCardWidth / 2) / fModule)) - kEanQuietModules;
    if (nCol < 0 || nCol >= code.m_nColumns || std::fabs(y) >= kEanBarHeight * fAspect / 2) return ESurface::Paper;
    return code.m_ppRows[0][nCol] == '#' ? ESurface::Ink : ESurface::Paper;
}

CRgb TableColour(double tx, double ty) {
    const std::vector<std::uint8_t>& vTexture = TableTexture();
    int u = PositiveModulo(static_cast<int>(std::floor(tx * kTextureScale)), kTextureSide);
    int v = PositiveModulo(static_cast<int>(std::floor(ty * kTextureScale)), kTextureSide);
    const std::uint8_t* p = &vTexture[(static_cast<std::size_t>(v) * kTextureSide + u) * 3];
    return {double(p[0]), double(p[1]), double(p[2])};
}

CRgb SceneColour(double tx, double ty, double fAspect) {
    int nCard = static_cast<int>(std::lround(-tx / kCardSpacing));
    if (nCard < 0) return TableColour(tx, ty);
    const CSceneCode& code = s_SceneCodes[PositiveModulo(nCard, s_nSceneCodes)];
    switch (CardSurface(code, fAspect, tx - CardX(nCard), ty)) {
    case ESurface::Ink: return kInk;
    case ESurface::Paper: return kPaper;
    case ESurface::Table: break;
    }
    return TableColour(tx, ty);
}

// A cheap hash for the sensor noise of one pixel in one frame.
int NoiseAt(std::uint32_t nSeed, int x, int y) {
    std::uint32_t h = nSeed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<int>(h % (2 * kNoise + 1)) - kNoise;
}

std::uint8_t ToByte(double f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0, 255.0)); }

}  // namespace

CSyntheticScene::CSyntheticScene(std::vector<CCaptureFormat> vFormats)
    : m_vFormats(vFormats.empty() ? s_vDefaultFormats : std::move(vFormats)) {}

double CSyntheticScene::SceneMs() {
    CSceneClock& clock = SceneClock();
    std::lock_guard lock(clock.m_mutex);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock.m_tEpoch).count();
}

int CSyntheticScene::CardAt(double fSceneMs) {
    if (fSceneMs < kLeadInMs) return -1;
    return static_cast<int>(std::floor((fSceneMs - kLeadInMs) / kCardMs));
}

bool CSyntheticScene::Start(std::size_t nFormat, std::string& strError) {
    if (nFormat >= m_vFormats.size()) {
        strError = "the synthetic scene has no format " + std::to_string(nFormat);
        return false;
    }
    m_format = m_vFormats[nFormat];
    m_picture.Resize(m_format.m_nWidth, m_format.m_nHeight);
    {
        // A card already in view may have been read: the camera is on its way
        // to the next one, halfway there, where neither can be read. (A new
        // motion filter counts its first frames as at rest.)
        CSceneClock& clock = SceneClock();
        std::lock_guard lock(clock.m_mutex);
        double fMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock.m_tEpoch).count();
        int nCard = CardAt(fMs);
        double fPhase = fMs - kLeadInMs - nCard * kCardMs;
        if (nCard >= 0 && fPhase >= kInViewMs)
            clock.m_tEpoch -= std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double, std::milli>(kCardMs - fPhase + kApproachMs / 2));
    }
    m_clock.Restart();
    m_bStarted = true;
    return true;
}

EFrameResult CSyntheticScene::ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) {
    if (!m_bStarted || cbFrame < CaptureFrameBytes(m_format)) return EFrameResult::Ended;
    if (!m_clock.WaitForNextFrame(nTimeoutMs)) return EFrameResult::Timeout;
    Render(SceneMs(), ++m_nFrame, m_picture);
    WritePictureFrame(m_picture, m_format.m_ePixels, pFrame);
    return EFrameResult::Frame;
}

void CSyntheticScene::Render(double fSceneMs, std::uint32_t nNoiseSeed, CPicture& picture) {
    const int W = picture.m_nWidth, H = picture.m_nHeight;
    const double fAspect = static_cast<double>(H) / W;
    double vx = 0, vy = 0;
    ViewCentre(fSceneMs, &vx, &vy);
    // Four samples a pixel smooth the edges of modules and bars as a lens would.
    static constexpr std::array<double, 2> s_Offsets = {-0.25, 0.25};
    for (int py = 0; py < H; ++py) {
        std::uint8_t* pRow = picture.Row(py);
        // A little more light at the top, as from a lamp above.
        double fLight = 1.05 - 0.12 * py / H;
        for (int px = 0; px < W; ++px) {
            CRgb sum{0, 0, 0};
            for (double oy : s_Offsets)
                for (double ox : s_Offsets) {
                    CRgb c = SceneColour(vx + (px + 0.5 + ox - W / 2.0) / W, vy + (py + 0.5 + oy - H / 2.0) / W, fAspect);
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            int nNoise = NoiseAt(nNoiseSeed, px, py);
            pRow[3 * px] = ToByte(sum.r / 4 * fLight + nNoise);
            pRow[3 * px + 1] = ToByte(sum.g / 4 * fLight + nNoise);
            pRow[3 * px + 2] = ToByte(sum.b / 4 * fLight + nNoise);
        }
    }
}

bool CSyntheticScene::GetControlRange(ECameraControl eControl, CControlRange* pRange) {
    *pRange = eControl == ECameraControl::Focus ? CControlRange{0, 100, 1, 100} : CControlRange{0, 10, 1, 5};
    return true;
}

bool CSyntheticScene::SetControl(ECameraControl eControl, long nValue) {
    CControlRange range;
    GetControlRange(eControl, &range);
    if (nValue < range.m_nMin || nValue > range.m_nMax) return false;
    (eControl == ECameraControl::Focus ? m_nFocus : m_nZoom) = nValue;
    return true;
}

bool CSyntheticScene::GetControl(ECameraControl eControl, long* pnValue) {
    *pnValue = eControl == ECameraControl::Focus ? m_nFocus : m_nZoom;
    return true;
}
