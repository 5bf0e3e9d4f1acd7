/*
 * Turns a string into measured lines for drawing. The text is first split into paragraphs at line
 * breaks, then each is either wrapped to the width or kept as one line, and finally lines that do
 * not fit are cut and marked with an ellipsis. Widths come from the shared text renderer at the
 * given pixel size.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/Font.h"

namespace ui {

namespace {

constexpr char16_t kEllipsis = u'\u2026';

std::vector<std::u16string> Paragraphs(std::u16string_view str, bool bSingleLine) {
    // Starts with one paragraph, so empty text still gives one empty line.
    std::vector<std::u16string> v(1);
    for (std::size_t i = 0; i < str.size(); ++i) {
        char16_t c = str[i];
        if (c == u'\r' || c == u'\n') {
            // Breaks are dropped without a space: "a\nb" becomes "ab".
            if (bSingleLine) continue;
            // A CR LF pair counts as one break.
            if (c == u'\r' && i + 1 < str.size() && str[i + 1] == u'\n') ++i;
            v.emplace_back();
            continue;
        }
        v.back().push_back(c);
    }
    return v;
}

class CWrapper {
public:
    CWrapper(int nWidth, int nPixels, std::vector<CTextLine>& vOut) : m_nWidth(nWidth), m_nPixels(nPixels), m_vOut(vOut) {}

    // Fills each line greedily with words. With room for five equal letters, "aa bb cc" gives "aa
    // bb" and "cc"; the space at the break is dropped.
    void Paragraph(const std::u16string& str) {
        std::u16string strLine;
        std::size_t nStart = 0;
        // Tells a line without words from one that holds an empty word, which is how leading and
        // repeated spaces survive.
        bool bAny = false;
        // The end position is included, so an empty paragraph still emits a line and a trailing
        // space is kept.
        while (nStart <= str.size()) {
            std::size_t nEnd = str.find(u' ', nStart);
            if (nEnd == std::u16string::npos) nEnd = str.size();
            std::u16string strWord = str.substr(nStart, nEnd - nStart);
            std::u16string strTry = bAny ? strLine + u' ' + strWord : strWord;
            if (Width(strTry) <= m_nWidth) {
                strLine = strTry;
            } else if (bAny) {
                Emit(strLine);
                // The tail of a broken word starts the next line, and following words may join it.
                strLine = Fit(strWord);
            } else {
                strLine = Fit(strWord);
            }
            bAny = true;
            nStart = nEnd + 1;
        }
        Emit(strLine);
    }

private:
    int Width(const std::u16string& str) { return CTextRenderer::Get().Width(str, m_nPixels); }

    void Emit(const std::u16string& str) { m_vOut.push_back(CTextLine{str, Width(str)}); }

    // Breaks a word wider than a line between letters; returns what is left.
    std::u16string Fit(std::u16string strWord) {
        // With letters 10 wide and a line of 35, "abcdefgh" emits "abc" and "def" and returns
        // "gh". Each turn removes at least one unit, and a single unit stays even if it is too
        // wide, so the loop ends.
        while (Width(strWord) > m_nWidth && strWord.size() > 1) {
            std::size_t n = strWord.size() - 1;
            while (n > 1 && Width(strWord.substr(0, n)) > m_nWidth) --n;
            Emit(strWord.substr(0, n));
            strWord.erase(0, n);
        }
        return strWord;
    }

    int m_nWidth;
    int m_nPixels;
    std::vector<CTextLine>& m_vOut;
};

// bAlways marks a line that fits but has text cut off below it. When nothing else fits, the
// ellipsis alone remains, even if it is wider than nWidth.
void AddEllipsis(CTextLine& line, int nWidth, int nPixels, bool bAlways) {
    CTextRenderer& font = CTextRenderer::Get();
    if (!bAlways && line.m_nWidth <= nWidth) return;
    std::u16string str = line.m_strText;
    while (!str.empty() && font.Width(str + kEllipsis, nPixels) > nWidth) str.pop_back();
    while (!str.empty() && str.back() == u' ') str.pop_back();
    str.push_back(kEllipsis);
    line = CTextLine{str, font.Width(str, nPixels)};
}

}  // namespace

std::vector<CTextLine> LayoutText(std::u16string_view str, int nWidth, int nHeight, UINT uFormat, int nPixels) {
    std::vector<CTextLine> vLines;
    bool bSingle = (uFormat & DT_SINGLELINE) != 0;
    bool bWrap = (uFormat & DT_WORDBREAK) && !bSingle && nWidth > 0;
    CTextRenderer& font = CTextRenderer::Get();
    for (const std::u16string& strPara : Paragraphs(str, bSingle)) {
        if (bWrap)
            CWrapper(nWidth, nPixels, vLines).Paragraph(strPara);
        else
            vLines.push_back(CTextLine{strPara, font.Width(strPara, nPixels)});
    }
    // When only measuring, the lines come back uncut.
    if (!(uFormat & DT_END_ELLIPSIS) || (uFormat & DT_CALCRECT)) return vLines;
    int nLineHeight = font.LineHeight(nPixels);
    // Only whole lines count, but at least one is kept: height 50 with lines of 16 gives 3, and
    // height 10 gives 1.
    std::size_t nFit = nLineHeight > 0 ? static_cast<std::size_t>(std::max(1, nHeight / nLineHeight)) : 1;
    bool bCut = vLines.size() > nFit;
    if (bCut) vLines.resize(nFit);
    // Each kept line is shortened if too wide; the last also gets the mark when lines were
    // dropped.
    for (std::size_t i = 0; i < vLines.size(); ++i)
        AddEllipsis(vLines[i], nWidth, nPixels, bCut && i + 1 == vLines.size());
    return vLines;
}

}  // namespace ui
