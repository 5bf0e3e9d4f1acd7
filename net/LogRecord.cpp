#include "net/LogRecord.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLastChar = kLogBufferChars - 1;  // room left for the terminator

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Appends to a path that must stay below kLastChar characters.
class CPathWriter {
public:
    explicit CPathWriter(char16_t* pszPath) : m_pszPath(pszPath) {}
    CPathWriter(const CPathWriter&) = delete;
    CPathWriter& operator=(const CPathWriter&) = delete;

    // False once the path is full: the rest of the record is cut.
    bool AppendRaw(const char* pszText) {
        for (; *pszText != '\0'; ++pszText)
            if (!Put(static_cast<unsigned char>(*pszText), 1)) return false;
        return true;
    }

    bool AppendEncoded(const char* pszText) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (; *pszText != '\0'; ++pszText) {
            unsigned char c = static_cast<unsigned char>(*pszText);
            if (IsUnreserved(c)) {
                if (!Put(c, 1)) return false;
            } else {
                // An escape goes in whole or not at all.
                if (!Put('%', 3)) return false;
                Put(static_cast<unsigned char>(kHex[c >> 4]), 1);
                Put(static_cast<unsigned char>(kHex[c & 0x0F]), 1);
            }
        }
        return true;
    }

    void Terminate() { m_pszPath[m_nLength] = u'\0'; }

private:
    // Writes c when nNeeded characters (c and what must follow it) still fit.
    bool Put(unsigned char c, int nNeeded) {
        if (m_nLength + nNeeded > kLastChar) return false;
        m_pszPath[m_nLength++] = static_cast<char16_t>(c);
        return true;
    }

    char16_t* m_pszPath;
    int m_nLength = 0;
};

}  // namespace

void FormatLogMessage(char* pszMessage, const char* pszFormat, std::va_list args) {
    std::memset(pszMessage, 0, kLogBufferChars);
    if (pszFormat == nullptr) return;
    // vsnprintf cuts at the buffer and always terminates.
    if (std::vsnprintf(pszMessage, kLogBufferChars, pszFormat, args) < 0) pszMessage[0] = '\0';
}

void FormatLogPath(char16_t* pszPath, std::uint32_t nRunId, const char* pszTag, const char* pszMessage) {
    char szRunId[16];
    std::snprintf(szRunId, sizeof szRunId, "%d", static_cast<std::int32_t>(nRunId));
    CPathWriter writer(pszPath);
    // Each step runs only while the path still has room.
    (void)(writer.AppendRaw("/log/add/") && writer.AppendRaw(szRunId) && writer.AppendRaw("/") &&
           writer.AppendEncoded(pszTag != nullptr ? pszTag : "") && writer.AppendRaw("/?data=") &&
           writer.AppendEncoded(pszMessage != nullptr ? pszMessage : ""));
    writer.Terminate();
}
