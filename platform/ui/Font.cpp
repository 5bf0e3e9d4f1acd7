/*
 * Measures and draws text with FreeType and writes its pixels into an RGB framebuffer.
 * CTextRenderer is one shared object whose public methods take a mutex, split the UTF-16 text into
 * code points and fetch glyphs from a cache filled on first use. Draw blends each glyph's coverage
 * through CFramebuffer, which clips every pixel to both the given rectangle and its own bounds. If
 * no font could be opened, estimated metrics and plain boxes take the place of letters, so layout
 * still works.
 */
#include "platform/ui/Font.h"

#include "platform/ui/Screen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace ui {

namespace {

// The condensed face fits the phone's screens: its labels and list lines are about
// as wide as the handset's own font made them. The plain face stands in where the
// condensed one is not installed.
constexpr const char* kDefaultFontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// One rendered letter in whole pixels: m_nLeft and m_nTop place the bitmap relative to the pen and
// baseline, and m_vCoverage holds one byte per pixel, row by row without padding.
struct CGlyph {
    int m_nWidth = 0;
    int m_nRows = 0;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nAdvance = 0;
    std::vector<std::uint8_t> m_vCoverage;
};

}  // namespace

// Its methods do not lock; the caller must already hold m_mutex, which guards the face as well as
// both caches.
struct CTextRenderer::CImpl {
    std::mutex m_mutex;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    // The size the face is set to now, 0 before the first successful SetSize. It changes only
    // along with the face, otherwise glyphs would be cached under the wrong size.
    int m_nCurrentSize = 0;
    // Keyed by pixel size and code point. Entries are not evicted, and a map keeps references to
    // them valid while others are added.
    std::map<std::pair<int, char32_t>, CGlyph> m_mapGlyphs;
    std::map<int, std::pair<int, int>> m_mapMetrics;  // size -> line height, ascent

    bool SetSize(int nPixels) {
        if (!m_face) return false;
        if (m_nCurrentSize == nPixels) return true;
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(nPixels)) != 0) return false;
        m_nCurrentSize = nPixels;
        return true;
    }

    // Renders a glyph on first request and caches the outcome, including a failure, so a missing
    // glyph is not tried again.
    const CGlyph& Glyph(char32_t c, int nPixels) {
        auto key = std::make_pair(nPixels, c);
        auto it = m_mapGlyphs.find(key);
        if (it != m_mapGlyphs.end()) return it->second;
        CGlyph glyph;
        if (SetSize(nPixels) && FT_Load_Char(m_face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = m_face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            glyph.m_nWidth = static_cast<int>(bm.width);
            glyph.m_nRows = static_cast<int>(bm.rows);
            glyph.m_nLeft = slot->bitmap_left;
            glyph.m_nTop = slot->bitmap_top;
            // FreeType gives advances in 1/64 pixel; adding 32 rounds to the nearest pixel, so 480
            // (7.5 pixels) becomes 512 >> 6 = 8.
            glyph.m_nAdvance = static_cast<int>((slot->advance.x + 32) >> 6);
            // The coverage is copied because the face's glyph slot is reused by the next load.
            // Rows are read by pitch, which can differ from the width.
            glyph.m_vCoverage.resize(static_cast<std::size_t>(glyph.m_nWidth) * glyph.m_nRows);
            for (int y = 0; y < glyph.m_nRows; ++y)
                for (int x = 0; x < glyph.m_nWidth; ++x)
                    glyph.m_vCoverage[static_cast<std::size_t>(y) * glyph.m_nWidth + x] =
                        bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
        } else {
            // No font: a box of half the size stands for each letter.
            glyph.m_nAdvance = std::max(1, nPixels / 2);
        }
        return m_mapGlyphs.emplace(key, std::move(glyph)).first->second;
    }

    std::pair<int, int> Metrics(int nPixels) {
        auto it = m_mapMetrics.find(nPixels);
        if (it != m_mapMetrics.end()) return it->second;
        // The estimate used without a font: size 16 gives a line height of 20 and an ascent of 16.
        std::pair<int, int> metrics{nPixels + nPixels / 4, nPixels};
        if (SetSize(nPixels)) {
            const FT_Size_Metrics& m = m_face->size->metrics;
            // The line height is rounded up so that lines do not come out too tight, while the
            // ascent is rounded to the nearest pixel.
            metrics.first = static_cast<int>((m.height + 63) >> 6);
            metrics.second = static_cast<int>((m.ascender + 32) >> 6);
        }
        return m_mapMetrics.emplace(nPixels, metrics).first->second;
    }
};

// Opens the font once for the life of the object. m_face stays null on any failure, which is the
// sign the other methods test for.
CTextRenderer::CTextRenderer() : m_pImpl(new CImpl) {
    if (FT_Init_FreeType(&m_pImpl->m_library) != 0) {
        m_pImpl->m_library = nullptr;
        return;
    }
    const char* pszSetting = std::getenv("MOXEL_FONT");
    if (pszSetting && *pszSetting) {
        if (FT_New_Face(m_pImpl->m_library, pszSetting, 0, &m_pImpl->m_face) != 0) m_pImpl->m_face = nullptr;
        // A font named by MOXEL_FONT is final: if it can't be opened, the default paths are not
        // tried.
        return;
    }
    for (const char* pszPath : kDefaultFontPaths) {
        if (FT_New_Face(m_pImpl->m_library, pszPath, 0, &m_pImpl->m_face) == 0) return;
        m_pImpl->m_face = nullptr;
    }
}

CTextRenderer::~CTextRenderer() {
    // The face belongs to the library, so it has to be released first.
    if (m_pImpl->m_face) FT_Done_Face(m_pImpl->m_face);
    if (m_pImpl->m_library) FT_Done_FreeType(m_pImpl->m_library);
    delete m_pImpl;
}

CTextRenderer& CTextRenderer::Get() {
    // Built on the first call; C++ makes that initialisation happen once even with several
    // threads.
    static CTextRenderer s_Renderer;
    return s_Renderer;
}

bool CTextRenderer::IsLoaded() {
    std::lock_guard lock(m_pImpl->m_mutex);
    return m_pImpl->m_face != nullptr;
}

int CTextRenderer::LineHeight(int nPixels) {
    std::lock_guard lock(m_pImpl->m_mutex);
    return m_pImpl->Metrics(nPixels).first;
}

// Adds up the same rounded advances by which Draw moves its pen, so measured and drawn widths
// agree. There is no kerning.
int CTextRenderer::Width(std::u16string_view str, int nPixels) {
    std::lock_guard lock(m_pImpl->m_mutex);
    int nWidth = 0;
    for (char32_t c : CodePoints(str)) nWidth += m_pImpl->Glyph(c, nPixels).m_nAdvance;
    return nWidth;
}

void CTextRenderer::Draw(CFramebuffer& fb, int x, int yTop, std::u16string_view str, int nPixels, COLORREF cr,
                         const RECT& rcClip) {
    std::lock_guard lock(m_pImpl->m_mutex);
    // Calls the inner Metrics, not LineHeight, because the mutex is already held and is not
    // recursive. For the baseline, size 14 with a line height of 21 leaves (21 - 14 - 3) / 2 = 2
    // spare pixels above.
    auto [nLineHeight, nAscent] = m_pImpl->Metrics(nPixels);
    // The line box is a little taller than the font's ascent plus descent;
    // the baseline sits so that the spare space is shared above and below.
    int yBaseline = yTop + nAscent + std::max(0, (nLineHeight - nPixels - nPixels / 4) / 2);
    for (char32_t c : CodePoints(str)) {
        const CGlyph& g = m_pImpl->Glyph(c, nPixels);
        if (!m_pImpl->m_face) {
            // At size 14 the estimated advance is 7 and the line height 17, so the box covers
            // columns x + 1 to x + 5 and rows yTop + 4 to yTop + 11. Spaces stay blank but still
            // advance the pen.
            RECT rc{x + 1, yTop + nLineHeight / 4, x + g.m_nAdvance - 1, yTop + nLineHeight * 3 / 4};
            if (c != U' ') fb.Fill(rc, cr, rcClip);
        }
        for (int gy = 0; gy < g.m_nRows; ++gy)
            for (int gx = 0; gx < g.m_nWidth; ++gx) {
                int nAlpha = g.m_vCoverage[static_cast<std::size_t>(gy) * g.m_nWidth + gx];
                // m_nTop counts upwards from the baseline while y grows downwards, hence the
                // subtraction.
                if (nAlpha) fb.Blend(x + g.m_nLeft + gx, yBaseline - g.m_nTop + gy, cr, nAlpha, rcClip);
            }
        x += g.m_nAdvance;
    }
}

// Discards the old picture: the buffer becomes all black, three bytes a pixel. Negative sizes
// count as zero.
void CFramebuffer::Resize(int nWidth, int nHeight) {
    m_nWidth = std::max(0, nWidth);
    m_nHeight = std::max(0, nHeight);
    m_vRgb.assign(static_cast<std::size_t>(m_nWidth) * m_nHeight * 3, 0);
}

void CFramebuffer::Fill(const RECT& rc, COLORREF cr, const RECT& rcClip) {
    // The area is the overlap of the rectangle, the clip and the buffer, with right and bottom
    // exclusive.
    int l = std::max({rc.left, rcClip.left, 0});
    int t = std::max({rc.top, rcClip.top, 0});
    int r = std::min({rc.right, rcClip.right, static_cast<LONG>(m_nWidth)});
    int b = std::min({rc.bottom, rcClip.bottom, static_cast<LONG>(m_nHeight)});
    for (int y = t; y < b; ++y) {
        std::uint8_t* p = &m_vRgb[(static_cast<std::size_t>(y) * m_nWidth + l) * 3];
        for (int x = l; x < r; ++x) {
            *p++ = GetRValue(cr);
            *p++ = GetGValue(cr);
            *p++ = GetBValue(cr);
        }
    }
}

void CFramebuffer::Blend(int x, int y, COLORREF cr, int nAlpha, const RECT& rcClip) {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
    if (x < rcClip.left || x >= rcClip.right || y < rcClip.top || y >= rcClip.bottom) return;
    std::uint8_t* p = &m_vRgb[(static_cast<std::size_t>(y) * m_nWidth + x) * 3];
    const int rgb[3] = {GetRValue(cr), GetGValue(cr), GetBValue(cr)};
    // Mixes by nAlpha from 0 to 255, with 127 added to round the division. Colour 200 over 100 at
    // alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((rgb[i] * nAlpha + p[i] * (255 - nAlpha) + 127) / 255);
}

int SystemFontPixels() {
    // About 14 pixels on a 240-pixel-wide screen, scaled with the width, and
    // never below 12, the smallest size at which Cyrillic stays legible.
    constexpr int kReferenceWidth = 240;
    constexpr int kReferencePixels = 14;
    constexpr int kMinimumPixels = 12;
    // A width of 320 gives 4480 / 240 = 18; a width of 176 would give 10 and is raised to 12.
    // Dialog units follow this size too.
    return std::max(kMinimumPixels, ScreenWidth() * kReferencePixels / kReferenceWidth);
}

// Decodes UTF-16 without failing on malformed text: a surrogate without its partner becomes
// U+FFFD.
std::vector<char32_t> CodePoints(std::u16string_view str) {
    std::vector<char32_t> v;
    v.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        char16_t c = str[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.size() && str[i + 1] >= 0xDC00 && str[i + 1] <= 0xDFFF) {
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i
            // skips the second half.
            v.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(str[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            v.push_back(0xFFFD);
        } else {
            v.push_back(c);
        }
    }
    return v;
}

}  // namespace ui
