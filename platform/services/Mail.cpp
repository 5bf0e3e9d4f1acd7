/*
 * Formats a message as header lines and a body and stores it as a numbered draft. Composing works
 * only while MAPIInitialize calls outnumber MAPIUninitialize calls, tracked by a shared counter.
 */
#include "platform/services/Mail.h"

#include "platform/services/DeviceFiles.h"

#include <atomic>
#include <string>

namespace {

// A count and not a flag, so nested users can each initialise and uninitialise.
std::atomic<int> s_nInitialized{0};

std::string HeaderText(LPCWSTR psz) {
    std::u16string str(psz != nullptr ? psz : u"");
    // A line break in a subject would otherwise start a false header; the body skips this and
    // keeps its breaks.
    for (char16_t& ch : str)
        if (ch < u' ') ch = u' ';
    return ToHostText(str);
}

}  // namespace

HRESULT MAPIInitialize(LPVOID /*lpMapiInit*/) {
    ++s_nInitialized;
    return S_OK;
}

void MAPIUninitialize() {
    if (s_nInitialized > 0) --s_nInitialized;
}

HRESULT MailComposeMessage(MAILCOMPOSEFIELDS* pFields) {
    if (s_nInitialized <= 0) return E_UNEXPECTED;
    if (pFields == nullptr || pFields->cbSize != sizeof(MAILCOMPOSEFIELDS)) return E_INVALIDARG;
    std::string strDraft = "Account: " + HeaderText(pFields->pszAccount) + "\n";
    strDraft += "To: " + HeaderText(pFields->pszTo) + "\n";
    strDraft += "Subject: " + HeaderText(pFields->pszSubject) + "\n\n";
    strDraft += ToHostText(pFields->pszBody != nullptr ? pFields->pszBody : u"");
    return WriteNumberedDeviceFile(u"\\Services\\Drafts", ".txt", strDraft) ? S_OK : E_FAIL;
}
