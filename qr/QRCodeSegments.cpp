// Decoding, last stage: the data segments of the corrected data codewords, as text.

#include "qr/QRDecoding.h"

#include "base/Assert.h"
#include "base/Utf.h"

#include <algorithm>

namespace qr {

namespace {

enum QRMode : int {
    MODE_TERMINATOR = 0,
    MODE_NUMERIC = 1,
    MODE_ALPHANUMERIC = 2,
    MODE_BYTE = 4,
    MODE_KANJI = 8,
};

constexpr char16_t s_chReplacement = 0xFFFD;

// Reads the data stream most significant bit first. A read that needs bits beyond the
// end returns -1 and leaves the reader at the end.
class CBitReader {
public:
    explicit CBitReader(const std::vector<std::int32_t>& vData) : m_vData(vData), m_nTotalBits(vData.size() * 8) {}

    bool AtEnd() const { return m_nPosition >= m_nTotalBits; }

    int ReadBits(int nCount) {
        ASSERT(nCount >= 1 && nCount <= 16);
        if (nCount < 1 || nCount > 16 || m_nTotalBits - m_nPosition < static_cast<std::size_t>(nCount)) {
            m_nPosition = m_nTotalBits;
            return -1;
        }
        int nValue = 0;
        for (int i = 0; i < nCount; ++i, ++m_nPosition) {
            const int nWord = m_vData[m_nPosition / 8];
            nValue = (nValue << 1) | ((nWord >> (7 - static_cast<int>(m_nPosition % 8))) & 1);
        }
        return nValue;
    }

private:
    const std::vector<std::int32_t>& m_vData;
    std::size_t m_nTotalBits;
    std::size_t m_nPosition = 0;
};

// Width of the character-count field by mode and version range 1-9, 10-26, 27-40.
int CountWidth(int nMode, int nVersion) {
    const int nRange = nVersion <= 9 ? 0 : (nVersion <= 26 ? 1 : 2);
    static constexpr int s_Widths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
    switch (nMode) {
        case MODE_NUMERIC: return s_Widths[0][nRange];
        case MODE_ALPHANUMERIC: return s_Widths[1][nRange];
        case MODE_BYTE: return s_Widths[2][nRange];
        default: return s_Widths[3][nRange];
    }
}

// nValue in decimal with at least nDigits digits.
void AppendDecimal(int nValue, int nDigits, CTextWriter& text) {
    char szDigits[12];
    int n = 0;
    do {
        szDigits[n++] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue > 0 && n < 11);
    while (n < nDigits) szDigits[n++] = '0';
    while (n > 0) text.Append(static_cast<char16_t>(szDigits[--n]));
}

char16_t AlphanumericChar(int nValue) {
    static constexpr char s_szSymbols[] = " $%*+-./:";
    if (nValue < 10) return static_cast<char16_t>('0' + nValue);
    if (nValue < 36) return static_cast<char16_t>('A' + nValue - 10);
    if (nValue < 45) return static_cast<char16_t>(s_szSymbols[nValue - 36]);
    return u'?';
}

bool ReadCount(CBitReader& bits, int nMode, int nVersion, int& nCount) {
    nCount = bits.ReadBits(CountWidth(nMode, nVersion));
    if (nCount >= 0) return true;
    Trace("Error extracting character count");
    return false;
}

// Characters packed in groups: nGroupSize characters per group, the last group
// possibly shorter; pGroupBits[k] is the width of a group of k characters.
template <typename Emit>
void ReadGroups(CBitReader& bits, int nCount, int nGroupSize, const int* pGroupBits, const char* pszError, Emit emit) {
    for (int nDone = 0; nDone < nCount; nDone += nGroupSize) {
        const int nChars = std::min(nGroupSize, nCount - nDone);
        const int nValue = bits.ReadBits(pGroupBits[nChars]);
        if (nValue < 0) {
            Trace(pszError);
            return;
        }
        emit(nValue, nChars);
    }
}

void ReadNumeric(CBitReader& bits, int nVersion, CTextWriter& text) {
    int nCount = 0;
    if (!ReadCount(bits, MODE_NUMERIC, nVersion, nCount)) return;
    // Three digits per 10 bits; a last group of one digit takes 4 bits, of two 7 bits.
    static constexpr int s_GroupBits[4] = {0, 4, 7, 10};
    ReadGroups(bits, nCount, 3, s_GroupBits, "Error extracting digits",
               [&text](int nValue, int nDigits) { AppendDecimal(nValue, nDigits, text); });
}

void ReadAlphanumeric(CBitReader& bits, int nVersion, CTextWriter& text) {
    int nCount = 0;
    if (!ReadCount(bits, MODE_ALPHANUMERIC, nVersion, nCount)) return;
    // Two characters per 11 bits as 45 * first + second; a last single one takes 6 bits.
    static constexpr int s_GroupBits[3] = {0, 6, 11};
    ReadGroups(bits, nCount, 2, s_GroupBits, "Error extracting alphanumerics", [&text](int nValue, int nChars) {
        if (nChars == 2) {
            text.Append(AlphanumericChar(nValue / 45));
            nValue %= 45;
        }
        text.Append(AlphanumericChar(nValue));
    });
}

void ReadByteSegment(CBitReader& bits, int nVersion, CTextWriter& text) {
    int nCount = 0;
    if (!ReadCount(bits, MODE_BYTE, nVersion, nCount)) return;
    // A count beyond the data keeps the bytes that are there.
    std::vector<std::uint8_t> vBytes;
    vBytes.reserve(static_cast<std::size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        const int nValue = bits.ReadBits(8);
        if (nValue < 0) break;
        vBytes.push_back(static_cast<std::uint8_t>(nValue));
    }
    AppendUtf8(vBytes.data(), vBytes.size(), text);
}

void ReadKanji(CBitReader& bits, int nVersion, CTextWriter& text) {
    int nCount = 0;
    if (!ReadCount(bits, MODE_KANJI, nVersion, nCount)) return;
    for (int i = 0; i < nCount; ++i) {
        if (bits.ReadBits(13) < 0) return;
    }
    text.AppendAscii("<SKIPPED>");
}

}  // namespace

CTextWriter::CTextWriter(char16_t* pText, std::size_t nCapacity) : m_pText(pText), m_nCapacity(nCapacity) {
    ASSERT(pText != nullptr && nCapacity > 0);
    if (m_pText == nullptr) m_nCapacity = 0;
    if (m_nCapacity > 0) m_pText[0] = 0;
}

void CTextWriter::Append(char16_t ch) {
    // A zero would end the text early: byte data holding one keeps what follows it.
    // One place stays for the terminator.
    if (ch == 0 || m_nLength + 1 >= m_nCapacity) return;
    m_pText[m_nLength++] = ch;
    m_pText[m_nLength] = 0;
}

void CTextWriter::AppendPair(char16_t chHigh, char16_t chLow) {
    // A surrogate pair goes in whole or not at all.
    if (m_nLength + 2 >= m_nCapacity) return;
    Append(chHigh);
    Append(chLow);
}

void CTextWriter::AppendAscii(const char* psz) {
    for (; *psz != '\0'; ++psz) Append(static_cast<char16_t>(*psz));
}

void AppendUtf8(const std::uint8_t* pBytes, std::size_t nCount, CTextWriter& text) {
    std::size_t i = 0;
    while (i < nCount) {
        char32_t nCodePoint = 0;
        std::size_t nBad = 1;
        const std::size_t nLength = DecodeUtf8(pBytes + i, nCount - i, &nCodePoint, &nBad);
        if (nLength == 0) {
            text.Append(s_chReplacement);
            i += nBad;
            continue;
        }
        i += nLength;
        if (nCodePoint < 0x10000) {
            text.Append(static_cast<char16_t>(nCodePoint));
        } else {
            nCodePoint -= 0x10000;
            text.AppendPair(static_cast<char16_t>(0xD800 + (nCodePoint >> 10)), static_cast<char16_t>(0xDC00 + (nCodePoint & 0x3FF)));
        }
    }
}

bool ParseSegments(const std::vector<std::int32_t>& vData, int nVersion, CTextWriter& text) {
    CBitReader bits(vData);
    while (!bits.AtEnd()) {
        const int nMode = bits.ReadBits(4);
        if (nMode == MODE_TERMINATOR || nMode < 0) return true;
        switch (nMode) {
            case MODE_NUMERIC: ReadNumeric(bits, nVersion, text); break;
            case MODE_ALPHANUMERIC: ReadAlphanumeric(bits, nVersion, text); break;
            case MODE_BYTE: ReadByteSegment(bits, nVersion, text); break;
            case MODE_KANJI: ReadKanji(bits, nVersion, text); break;
            default:
                Trace("Unknown segment type, can't continue");
                return false;
        }
    }
    return true;
}

}  // namespace qr
