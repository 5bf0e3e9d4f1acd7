// The registry tree and its text file format.

#include "platform/registry/RegistryTree.h"

#include "base/Utf.h"

#include <algorithm>
#include <cstdio>

namespace registry_detail {

namespace {

// The first line of every file. Parse compares it exactly, so a changed text here makes existing
// files unreadable.
constexpr std::string_view s_strMagic = "moxel registry 1";
// These three numbers go with REG_SZ, REG_DWORD and REG_BINARY in Registry.h and have to stay
// equal to them.
constexpr DWORD s_dwTypeSz = 1;
constexpr DWORD s_dwTypeDword = 4;
constexpr DWORD s_dwTypeBinary = 3;
// The order is also the order of the roots in the file. The names must match those of the
// predefined handles in Registry.cpp.
constexpr const char16_t* s_pszRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                          u"HKEY_USERS"};

// Maps one unit to one unit, so names of different length never match. Beyond A to Z it folds two
// Cyrillic ranges: 0x0410 becomes 0x0430, and 0x0401 becomes 0x0451. Other letters, such as Ä and
// ä, stay different.
char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);  // Cyrillic А..Я
    if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);  // Cyrillic Ѐ..Џ
    return c;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- Writing ----

void AppendHex(std::string& out, unsigned uValue, int nDigits) {
    static constexpr char s_szDigits[] = "0123456789abcdef";
    for (int i = nDigits - 1; i >= 0; --i) out += s_szDigits[(uValue >> (4 * i)) & 0xF];
}

// Text in quotes: printable characters as UTF-8, the rest escaped, so that
// every sequence of UTF-16 units comes back exactly.
void AppendQuoted(std::string& out, std::u16string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\\' || c == u'"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\n') {
            // Line ends have to be escaped, because Parse splits the file into lines before it
            // looks at quotes.
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // The two halves are converted together, as neither has a UTF-8 form alone: D83D DE00
            // becomes the bytes F0 9F 98 80. The extra ++i skips the low half.
            std::string utf8;
            Utf16ToUtf8(text.substr(i, 2), &utf8);
            out += utf8;
            ++i;
        } else if (c < 0x20 || c == 0x7F || IsHighSurrogate(c) || IsLowSurrogate(c)) {
            out += "\\u";
            AppendHex(out, c, 4);
        } else {
            std::string utf8;
            Utf16ToUtf8(text.substr(i, 1), &utf8);
            out += utf8;
        }
    }
    out += '"';
}

// A REG_SZ that is exactly one terminated text without inner NULs is written
// as text; every other value keeps its bytes.
bool IsPlainText(const CRegValue& value, std::u16string* pText) {
    const std::vector<BYTE>& v = value.m_vData;
    // Type 1 with an odd number of bytes, or too few for a terminator, cannot be shown as text and
    // goes out as hex(1).
    if (value.m_dwType != s_dwTypeSz || v.size() < 2 || v.size() % 2 != 0) return false;
    std::u16string text;
    // Stops before the last unit. "Hi" is 48 00 69 00 00 00: the loop reads the units at 0 and 2,
    // and the two bytes at 4 are checked as the terminator below. The bytes 00 00 alone give an
    // empty text.
    for (size_t i = 0; i + 2 < v.size(); i += 2) {
        char16_t c = static_cast<char16_t>(v[i] | (v[i + 1] << 8));
        if (c == 0) return false;
        text += c;
    }
    if (v[v.size() - 2] != 0 || v[v.size() - 1] != 0) return false;
    *pText = std::move(text);
    return true;
}

void AppendValue(std::string& out, const CRegValue& value) {
    // The default value has no name and is written as @, since ReadValueLine refuses an empty name
    // in quotes.
    if (value.m_strName.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.m_strName);
    }
    out += '=';
    std::u16string text;
    // A DWORD value that is not 4 bytes long falls through to the hex form, which keeps its type
    // and length.
    if (value.m_dwType == s_dwTypeDword && value.m_vData.size() == 4) {
        const std::vector<BYTE>& v = value.m_vData;
        out += "dword:";
        // The bytes are little-endian: 2A 00 00 00 is written as 0000002a. The top byte is shifted
        // as unsigned, so that it does not run into the sign bit of an int.
        AppendHex(out, static_cast<unsigned>(v[0] | (v[1] << 8) | (v[2] << 16)) | (unsigned{v[3]} << 24), 8);
    } else if (IsPlainText(value, &text)) {
        out += "sz:";
        AppendQuoted(out, text);
    } else {
        // The type number goes along, so types without a form of their own survive: type 3 with
        // the bytes 1 and 2 gives hex(3):01,02. No bytes at all leave nothing after the colon.
        out += "hex(" + std::to_string(value.m_dwType) + "):";
        for (size_t i = 0; i < value.m_vData.size(); ++i) {
            if (i > 0) out += ',';
            AppendHex(out, value.m_vData[i], 2);
        }
    }
    out += '\n';
}

void AppendKey(std::string& out, const CRegKey& key, const std::string& strPath) {
    // A key with sub-keys but no values gets no header, because the headers below it carry its
    // name and Create rebuilds it from them. A key with neither needs one, or it would be lost.
    if (!key.m_vValues.empty() || key.m_vSubKeys.empty()) {
        out += "\n[" + strPath + "]\n";
        for (const CRegValue& value : key.m_vValues) AppendValue(out, value);
    }
    // The key's own values come before its sub-keys, since a value line belongs to the last header
    // above it.
    for (const auto& pSubKey : key.m_vSubKeys) {
        std::string strName;
        Utf16ToUtf8(pSubKey->m_strName, &strName);  // valid key names always convert
        AppendKey(out, *pSubKey, strPath + "\\" + strName);
    }
}

// ---- Reading ----

// Reads the escape at line[i] (just after the backslash), advancing i.
bool ReadEscape(std::string_view line, size_t& i, std::u16string& text) {
    // A backslash at the end of the line has nothing to escape.
    if (i >= line.size()) return false;
    char e = line[i++];
    switch (e) {
    case '\\':
    case '"':
        text += static_cast<char16_t>(e);
        return true;
    case 'n':
        text += u'\n';
        return true;
    case 'r':
        text += u'\r';
        return true;
    case 't':
        text += u'\t';
        return true;
    case 'u':
        break;
    default:
        return false;
    }
    // Exactly four digits must follow. A fifth is left in the line and read as ordinary text.
    if (i + 4 > line.size()) return false;
    unsigned uUnit = 0;
    for (int k = 0; k < 4; ++k) {
        int nDigit = HexDigit(line[i + k]);
        if (nDigit < 0) return false;
        uUnit = uUnit * 16 + static_cast<unsigned>(nDigit);
    }
    // One escape gives one UTF-16 unit without a check for pairs, so that single surrogates
    // written by AppendQuoted come back.
    text += static_cast<char16_t>(uUnit);
    i += 4;
    return true;
}

// Reads the text in quotes at line[i], advancing i past the closing quote.
// Runs of plain characters are converted from UTF-8 a run at a time.
bool ReadQuoted(std::string_view line, size_t& i, std::u16string* pText) {
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    std::u16string text;
    size_t nRunStart = i;
    // Converts the bytes from nRunStart up to i, so it has to be called before i moves past the
    // quote or backslash. Neither of these bytes occurs inside a longer UTF-8 sequence, so a run
    // never cuts a character in two.
    auto flushRun = [&]() {
        std::u16string run;
        if (!Utf8ToUtf16(line.substr(nRunStart, i - nRunStart), &run)) return false;
        text += run;
        return true;
    };
    while (i < line.size()) {
        char c = line[i];
        // Raw control characters, a tab included, are refused; they must be written as escapes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c == '"') {
            if (!flushRun()) return false;
            ++i;
            *pText = std::move(text);
            return true;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        if (!flushRun()) return false;
        ++i;
        if (!ReadEscape(line, i, text)) return false;
        // The next run begins after the escape: in "a\tb" the runs are a and b, with the tab added
        // between them.
        nRunStart = i;
    }
    return false;  // no closing quote
}

bool ReadHexBytes(std::string_view data, std::vector<BYTE>* pBytes) {
    std::vector<BYTE> bytes;
    size_t i = 0;
    while (i < data.size()) {
        // From the second byte on a comma is required. In "01," the comma is passed and no two
        // digits are left, so a trailing comma fails. Empty data is a value of no bytes.
        if (!bytes.empty()) {
            if (data[i] != ',') return false;
            ++i;
        }
        if (i + 2 > data.size()) return false;
        int nHigh = HexDigit(data[i]);
        int nLow = HexDigit(data[i + 1]);
        if (nHigh < 0 || nLow < 0) return false;
        bytes.push_back(static_cast<BYTE>(nHigh * 16 + nLow));
        i += 2;
        if (bytes.size() > s_cbValueLimit) return false;
    }
    *pBytes = std::move(bytes);
    return true;
}

bool ReadDecimal(std::string_view text, DWORD* pdwValue) {
    // 4294967295 has ten digits. Even ten nines fit into the 64-bit sum, so the range can be
    // checked once after the loop.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t uValue = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        uValue = uValue * 10 + static_cast<unsigned>(c - '0');
    }
    if (uValue > 0xFFFFFFFFu) return false;
    *pdwValue = static_cast<DWORD>(uValue);
    return true;
}

// May leave *pValue partly filled on failure; ReadValueLine then throws the value away.
bool ReadData(std::string_view data, CRegValue* pValue) {
    if (data.starts_with("dword:")) {
        data.remove_prefix(6);
        // Eight digits fill 32 bits exactly, so the sum below cannot overflow, and shortened
        // numbers are refused.
        if (data.size() != 8) return false;
        unsigned uValue = 0;
        for (char c : data) {
            int nDigit = HexDigit(c);
            if (nDigit < 0) return false;
            uValue = uValue * 16 + static_cast<unsigned>(nDigit);
        }
        pValue->m_dwType = s_dwTypeDword;
        pValue->m_vData = {static_cast<BYTE>(uValue), static_cast<BYTE>(uValue >> 8), static_cast<BYTE>(uValue >> 16),
                           static_cast<BYTE>(uValue >> 24)};
        return true;
    }
    if (data.starts_with("sz:")) {
        size_t i = 3;
        std::u16string text;
        // The closing quote must be the last character of the line; even a space after it is an
        // error.
        if (!ReadQuoted(data, i, &text) || i != data.size()) return false;
        if (text.find(u'\0') != std::u16string::npos || (text.size() + 1) * 2 > s_cbValueLimit) return false;
        pValue->m_dwType = s_dwTypeSz;
        pValue->m_vData.clear();
        for (char16_t c : text) {
            pValue->m_vData.push_back(static_cast<BYTE>(c));
            pValue->m_vData.push_back(static_cast<BYTE>(c >> 8));
        }
        pValue->m_vData.push_back(0);
        pValue->m_vData.push_back(0);
        return true;
    }
    if (data.starts_with("hex(")) {
        size_t nClose = data.find("):");
        if (nClose == std::string_view::npos) return false;
        return ReadDecimal(data.substr(4, nClose - 4), &pValue->m_dwType) &&
               ReadHexBytes(data.substr(nClose + 2), &pValue->m_vData);
    }
    // A short form for binary data that is accepted but never written: AppendValue puts out
    // hex(3): for the same value.
    if (data.starts_with("hex:")) {
        pValue->m_dwType = s_dwTypeBinary;
        return ReadHexBytes(data.substr(4), &pValue->m_vData);
    }
    return false;
}

// Adds one value to pKey, or sets *pstrReason and adds nothing. Each failure must set a reason,
// since Parse tests the text and not the result.
bool ReadValueLine(std::string_view line, CRegKey* pKey, std::string* pstrReason) {
    CRegValue value;
    size_t i = 0;
    if (line.starts_with('@')) {
        i = 1;
    } else if (!ReadQuoted(line, i, &value.m_strName) || value.m_strName.empty()) {
        *pstrReason = "bad value name";
        return false;
    }
    if (value.m_strName.size() > s_nValueNameLimit) {
        *pstrReason = "value name too long";
        return false;
    }
    if (i >= line.size() || line[i] != '=' || !ReadData(line.substr(i + 1), &value)) {
        *pstrReason = "bad value data";
        return false;
    }
    // Compared without regard to case, so "Name" and "name" in one key count as the same value.
    if (pKey->FindValue(value.m_strName) != nullptr) {
        *pstrReason = "value given twice";
        return false;
    }
    pKey->m_vValues.push_back(std::move(value));
    return true;
}

bool SplitKeyPath(std::string_view strPath, std::vector<std::u16string>* pvPath) {
    std::u16string path;
    if (!Utf8ToUtf16(strPath, &path)) return false;
    std::vector<std::u16string> vPath;
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = path.find(u'\\', nStart);
        std::u16string part = path.substr(nStart, nEnd == std::u16string::npos ? std::u16string::npos : nEnd - nStart);
        // An empty part fails here too, so leading, trailing and double backslashes all make a bad
        // header.
        if (!IsValidKeyName(part) || vPath.size() >= s_nDepthLimit) return false;
        vPath.push_back(std::move(part));
        if (nEnd == std::u16string::npos) break;
        nStart = nEnd + 1;
    }
    *pvPath = std::move(vPath);
    return true;
}

} // namespace

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

bool IsValidKeyName(std::u16string_view strName) {
    if (strName.empty() || strName.size() > s_nKeyNameLimit) return false;
    // The backslash separates parts in a path, and control characters could break a header, where
    // names stand without quotes or escapes.
    for (char16_t c : strName)
        if (c == u'\\' || c < 0x20 || c == 0x7F) return false;
    std::string strUtf8;
    // A name that has no UTF-8 form is refused here, because AppendKey and Serialize do not check
    // the conversion.
    return Utf16ToUtf8(strName, &strUtf8);
}

// Sub-keys are held by unique_ptr, so the pointer stays good when siblings are added, until the
// key itself is removed.
CRegKey* CRegKey::FindSubKey(std::u16string_view strName) const {
    for (const auto& pSubKey : m_vSubKeys)
        if (NamesEqual(pSubKey->m_strName, strName)) return pSubKey.get();
    return nullptr;
}

// The pointer leads into the vector and is good only until values are added or erased.
CRegValue* CRegKey::FindValue(std::u16string_view strName) {
    for (CRegValue& value : m_vValues)
        if (NamesEqual(value.m_strName, strName)) return &value;
    return nullptr;
}

CRegistryTree::CRegistryTree() {
    for (const char16_t* pszRoot : s_pszRoots) {
        m_Top.m_vSubKeys.push_back(std::make_unique<CRegKey>());
        m_Top.m_vSubKeys.back()->m_strName = pszRoot;
    }
}

CRegKey* CRegistryTree::Find(const std::vector<std::u16string>& vPath) const {
    const CRegKey* pKey = &m_Top;
    for (const std::u16string& part : vPath) {
        pKey = pKey->FindSubKey(part);
        if (pKey == nullptr) return nullptr;
    }
    // An empty path ends at m_Top, the nameless holder of the roots, which is not to be handed out
    // as a key.
    return pKey == &m_Top ? nullptr : const_cast<CRegKey*>(pKey);
}

CRegKey* CRegistryTree::Create(const std::vector<std::u16string>& vPath, bool* pbCreated) {
    *pbCreated = false;
    // Everything is checked before the first key is made, so a refused path leaves no part of
    // itself in the tree. The first part must be an existing root, as new roots are not made.
    if (vPath.empty() || m_Top.FindSubKey(vPath[0]) == nullptr || vPath.size() > s_nDepthLimit) return nullptr;
    for (const std::u16string& part : vPath)
        if (!IsValidKeyName(part)) return nullptr;
    CRegKey* pKey = &m_Top;
    // Existing parts are reused with the spelling they have. *pbCreated becomes true if at least
    // one part had to be added.
    for (const std::u16string& part : vPath) {
        CRegKey* pNext = pKey->FindSubKey(part);
        if (pNext == nullptr) {
            pKey->m_vSubKeys.push_back(std::make_unique<CRegKey>());
            pNext = pKey->m_vSubKeys.back().get();
            pNext->m_strName = part;
            *pbCreated = true;
        }
        pKey = pNext;
    }
    return pKey;
}

bool CRegistryTree::Remove(const std::vector<std::u16string>& vPath) {
    // A path of one part is a root, and roots must stay.
    if (vPath.size() < 2) return false;
    CRegKey* pParent = Find(std::vector<std::u16string>(vPath.begin(), vPath.end() - 1));
    if (pParent == nullptr) return false;
    auto& vSubKeys = pParent->m_vSubKeys;
    auto it = std::find_if(vSubKeys.begin(), vSubKeys.end(),
                           [&](const auto& pKey) { return NamesEqual(pKey->m_strName, vPath.back()); });
    if (it == vSubKeys.end()) return false;
    // Frees the key and everything below it, so pointers to any of these keys end here.
    vSubKeys.erase(it);
    return true;
}

bool CRegistryTree::Parse(std::string_view text, std::string* pstrError) {
    // Lines go into a separate tree that replaces m_Top at the end, so a bad line leaves this tree
    // as it was.
    CRegistryTree parsed;
    CRegKey* pCurrent = nullptr;
    size_t nLineStart = text.starts_with(s_strUtf8Mark) ? s_strUtf8Mark.size() : 0;
    int nLine = 0;
    std::string strReason;
    while (nLineStart < text.size()) {
        size_t nEnd = text.find('\n', nLineStart);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        std::string_view line = text.substr(nLineStart, nEnd - nLineStart);
        // For a last line without '\n' this goes one past the end, which ends the loop.
        nLineStart = nEnd + 1;
        ++nLine;
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Comes before the test for comments and blank lines, so nothing may stand above the first
        // line.
        if (nLine == 1) {
            if (line != s_strMagic) strReason = "not a registry file";
        } else if (line.empty() || line.starts_with(';')) {
            continue;
        } else if (line.starts_with('[')) {
            // A header given twice leads back to the same key, and its further values are added
            // there.
            std::vector<std::u16string> vPath;
            bool bCreated = false;
            if (!line.ends_with(']') || !SplitKeyPath(line.substr(1, line.size() - 2), &vPath) ||
                (pCurrent = parsed.Create(vPath, &bCreated)) == nullptr) {
                strReason = "bad key header";
            }
        } else if (pCurrent == nullptr) {
            strReason = "value outside a key";
        } else {
            ReadValueLine(line, pCurrent, &strReason);
        }
        if (!strReason.empty()) {
            if (pstrError != nullptr) *pstrError = "line " + std::to_string(nLine) + ": " + strReason;
            return false;
        }
    }
    m_Top = std::move(parsed.m_Top);
    return true;
}

// Equal trees give equal text, which Change relies on to see whether anything changed. Keys and
// values go out in the order they are held, so that order survives a reload.
std::string CRegistryTree::Serialize() const {
    std::string out(s_strMagic);
    out += '\n';
    for (const auto& pRoot : m_Top.m_vSubKeys) {
        std::string strRoot;
        Utf16ToUtf8(pRoot->m_strName, &strRoot);
        // A root without values is left out and its sub-keys are written directly. AppendKey would
        // write a header for an empty root, though the constructor makes the roots anyway. An
        // empty registry is thus the first line alone.
        if (!pRoot->m_vValues.empty()) {
            AppendKey(out, *pRoot, strRoot);
            continue;
        }
        for (const auto& pSubKey : pRoot->m_vSubKeys) {
            std::string strName;
            Utf16ToUtf8(pSubKey->m_strName, &strName);
            AppendKey(out, *pSubKey, strRoot + "\\" + strName);
        }
    }
    return out;
}

} // namespace registry_detail
