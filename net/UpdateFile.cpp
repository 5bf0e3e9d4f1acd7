#include "net/UpdateFile.h"

#include <climits>
#include <string>

namespace {

constexpr std::u16string_view kDownloadPath = u"/download/";
constexpr std::u16string_view kScheme = u"http://";

// White space as scanf sees it.
bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'; }

bool IsPackageChar(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' ||
           ch == '-' || ch == '_';
}

// Reads the text the way scanf's conversions walk through it.
class CScanner {
public:
    explicit CScanner(std::string_view text) : m_text(text) {}

    void SkipSpace() {
        while (m_nPos < m_text.size() && IsSpace(m_text[m_nPos])) ++m_nPos;
    }

    // "%d". eFail: no number here; eOverflow: a number that does not fit.
    enum class ENumber { Read, Fail, Overflow };
    ENumber Number(std::int64_t* pnValue) {
        SkipSpace();
        std::size_t nPos = m_nPos;
        bool bNegative = false;
        if (nPos < m_text.size() && (m_text[nPos] == '+' || m_text[nPos] == '-')) bNegative = m_text[nPos++] == '-';
        const std::size_t nDigits = nPos;
        std::int64_t nValue = 0;
        for (; nPos < m_text.size() && m_text[nPos] >= '0' && m_text[nPos] <= '9'; ++nPos) {
            nValue = nValue * 10 + (m_text[nPos] - '0');
            if (nValue > static_cast<std::int64_t>(INT_MAX) + 1) return ENumber::Overflow;
        }
        if (nPos == nDigits) return ENumber::Fail;
        if (bNegative) nValue = -nValue;
        if (nValue > INT_MAX || nValue < INT_MIN) return ENumber::Overflow;
        m_nPos = nPos;
        *pnValue = nValue;
        return ENumber::Read;
    }

    bool Literal(char ch) {
        if (m_nPos >= m_text.size() || m_text[m_nPos] != ch) return false;
        ++m_nPos;
        return true;
    }

    // "%S": the next word; empty at the end of the text.
    std::string_view Word() {
        SkipSpace();
        const std::size_t nStart = m_nPos;
        while (m_nPos < m_text.size() && !IsSpace(m_text[m_nPos])) ++m_nPos;
        return m_text.substr(nStart, m_nPos - nStart);
    }

    // True when only blanks and tabs follow on the current line.
    bool LineEnds() {
        while (m_nPos < m_text.size() && (m_text[m_nPos] == ' ' || m_text[m_nPos] == '\t')) ++m_nPos;
        return m_nPos == m_text.size() || m_text[m_nPos] == '\r' || m_text[m_nPos] == '\n';
    }

private:
    std::string_view m_text;
    std::size_t m_nPos = 0;
};

bool IsSafePackageName(std::string_view name) {
    if (name.empty() || name.size() >= kPackageNameChars || name == "." || name == "..") return false;
    for (char ch : name)
        if (!IsPackageChar(ch)) return false;
    return true;
}

}  // namespace

bool ReadUpdateLine(std::string_view text, CUpdateLine* pLine) {
    // The text ends at its first zero, as a C string would.
    text = text.substr(0, text.find('\0'));
    CScanner scanner(text);
    std::int64_t anParts[3] = {0, 0, 0};
    bool bAll = true;
    for (int i = 0; i < 3 && bAll; ++i) {
        if (i > 0 && !scanner.Literal('.')) {
            bAll = false;
            break;
        }
        switch (scanner.Number(&anParts[i])) {
        case CScanner::ENumber::Read: break;
        case CScanner::ENumber::Fail: bAll = false; break;
        case CScanner::ENumber::Overflow: return false;
        }
    }
    pLine->nVersion = (anParts[0] * 10 + anParts[1]) * 10000 + anParts[2];
    // The name is read only when all three numbers were. Words after it on the
    // same line mean a name with a blank in it, which is no name.
    pLine->package = bAll ? scanner.Word() : std::string_view();
    if (!pLine->package.empty() && !scanner.LineEnds()) pLine->package = std::string_view();
    return true;
}

bool FindNewerVersion(std::string_view text, std::u16string_view host, char16_t* pszAddress) {
    CUpdateLine line;
    if (!ReadUpdateLine(text, &line) || line.nVersion <= kOwnVersion || !IsSafePackageName(line.package))
        return false;
    std::u16string strAddress;
    strAddress.append(kScheme).append(host).append(kDownloadPath);
    for (char ch : line.package) strAddress += static_cast<char16_t>(ch);
    if (strAddress.size() >= kDownloadAddressChars) return false;
    strAddress.copy(pszAddress, strAddress.size());
    pszAddress[strAddress.size()] = u'\0';
    return true;
}
