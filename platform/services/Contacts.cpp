/*
 * Builds a vCard in memory from a CONTACTINFO and hands it to WriteNumberedDeviceFile in one
 * piece, so nothing reaches the disk before the card is complete. Each field value goes through
 * VCardText, which keeps its characters from being read as vCard structure.
 */
#include "platform/services/Contacts.h"

#include "platform/services/DeviceFiles.h"

#include <string>

namespace {

// vCard text values escape backslash, comma, semicolon and line breaks.
std::string VCardText(LPCWSTR psz) {
    std::string strEscaped;
    for (char ch : ToHostText(psz != nullptr ? psz : u"")) {
        // Testing single bytes works on UTF-8, since the bytes of a multi-byte character are all
        // 0x80 or higher. "a,b" becomes "a\,b".
        if (ch == '\\' || ch == ',' || ch == ';') {
            strEscaped += '\\';
            strEscaped += ch;
        } else if (ch == '\n') {
            // A CR LF pair yields one escaped break, because the CR is dropped below.
            strEscaped += "\\n";
        } else if (ch != '\r') {
            strEscaped += ch;
        }
    }
    return strEscaped;
}

void AddLine(std::string& strCard, const char* pszName, LPCWSTR pszValue) {
    // Only null omits the line; an empty string still writes the name and colon.
    if (pszValue == nullptr) return;
    strCard += pszName;
    strCard += ':';
    strCard += VCardText(pszValue);
    strCard += "\r\n";
}

}  // namespace

HRESULT ContactsAddContact(const CONTACTINFO* pContact) {
    if (pContact == nullptr) return E_INVALIDARG;
    std::string strCard = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    // The bare semicolons separate the five parts of N, last name first; the final three stay
    // empty.
    strCard += "N:" + VCardText(pContact->pszLastName) + ";" + VCardText(pContact->pszFirstName) + ";;;\r\n";
    std::string strFull = VCardText(pContact->pszFirstName);
    const std::string strLast = VCardText(pContact->pszLastName);
    // The blank goes in only between two names, so "Ann" alone gives no trailing blank.
    if (!strFull.empty() && !strLast.empty()) strFull += ' ';
    strCard += "FN:" + strFull + strLast + "\r\n";
    AddLine(strCard, "TITLE", pContact->pszJobTitle);
    AddLine(strCard, "ORG", pContact->pszCompanyName);
    AddLine(strCard, "TEL;TYPE=WORK", pContact->pszBusinessTelephoneNumber);
    AddLine(strCard, "TEL;TYPE=CELL", pContact->pszMobileTelephoneNumber);
    AddLine(strCard, "EMAIL", pContact->pszEmail1Address);
    strCard += "END:VCARD\r\n";
    return WriteNumberedDeviceFile(u"\\Services\\Contacts", ".vcf", strCard) ? S_OK : E_FAIL;
}
