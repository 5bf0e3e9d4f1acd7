/*
 * Offers sending of text messages through sessions, with each message stored as a file in the
 * outbox. SmsOpen registers a session whose address is the handle, SmsSendMessage checks that
 * handle before it writes, and SmsClose removes and frees it. One mutex guards both the session
 * set and the message counter; it is not held while the file is written.
 */
#include "platform/services/Sms.h"

#include "platform/services/DeviceFiles.h"

#include <mutex>
#include <set>
#include <string>

namespace {

struct CSmsSession {
    DWORD m_dwModes;
};

// Open sessions, so a stale or foreign handle is refused instead of followed.
std::mutex s_mutex;
// Owns the sessions: each is allocated in SmsOpen and deleted in SmsClose.
std::set<CSmsSession*> s_sessions;
SMS_MESSAGE_ID s_nNextMessageId = 1;

bool IsOpenSession(SMS_HANDLE h, DWORD dwMode) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // The lookup compares pointer values only, so a handle is dereferenced only after it was found
    // in the set.
    auto it = s_sessions.find(static_cast<CSmsSession*>(h));
    return it != s_sessions.end() && ((*it)->m_dwModes & dwMode) != 0;
}

}  // namespace

HRESULT SmsOpen(LPCWSTR ptsMessageProtocol, DWORD dwMessageModes, SMS_HANDLE* psmshHandle,
                HANDLE* phMessageAvailableEvent) {
    if (psmshHandle == nullptr || ptsMessageProtocol == nullptr) return E_INVALIDARG;
    if (std::u16string_view(ptsMessageProtocol) != SMS_MSGTYPE_TEXT) return E_INVALIDARG;
    // Other mode bits may be set as well, but a session that cannot send is refused.
    if ((dwMessageModes & SMS_MODE_SEND) == 0) return E_INVALIDARG;
    auto* pSession = new CSmsSession{dwMessageModes};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_sessions.insert(pSession);
    }
    *psmshHandle = pSession;
    // No event is ever created, so the caller gets null and not an undefined value.
    if (phMessageAvailableEvent != nullptr) *phMessageAvailableEvent = nullptr;
    return S_OK;
}

HRESULT SmsSendMessage(SMS_HANDLE smshHandle, const SMS_ADDRESS* /*psmsaSMSCAddress*/,
                       const SMS_ADDRESS* psmsaDestinationAddress, const SYSTEMTIME* /*pstValidityPeriod*/,
                       const BYTE* pbData, DWORD dwDataSize, const BYTE* /*pbProviderSpecificData*/,
                       DWORD /*dwProviderSpecificDataSize*/, SMS_DATA_ENCODING /*smsdeDataEncoding*/,
                       DWORD /*dwOptions*/, SMS_MESSAGE_ID* psmsmidMessageID) {
    if (!IsOpenSession(smshHandle, SMS_MODE_SEND) || psmsaDestinationAddress == nullptr) return E_INVALIDARG;
    // The size is in bytes and a UTF-16 unit takes two, so an odd size would cut a unit in half.
    // Null data is accepted for an empty message.
    if ((dwDataSize % 2) != 0 || (dwDataSize > 0 && pbData == nullptr)) return E_INVALIDARG;
    // The address field may be full without a terminator.
    std::u16string strAddress;
    // The bound is tested before the element is read, which keeps a full, unterminated array from
    // being overrun.
    for (int i = 0; i < SMS_MAX_ADDRESS_LENGTH && psmsaDestinationAddress->ptsAddress[i] != u'\0'; ++i)
        strAddress += psmsaDestinationAddress->ptsAddress[i];
    if (strAddress.empty()) return E_INVALIDARG;
    std::u16string strText(dwDataSize / 2, u'\0');
    // Joins the units byte by byte, low byte first, so pbData needs no alignment: 0x69 0x00 gives
    // 0x0069, the letter i.
    for (DWORD i = 0; i < dwDataSize / 2; ++i)
        strText[i] = static_cast<char16_t>(pbData[2 * i] | (pbData[2 * i + 1] << 8));
    for (char16_t& ch : strAddress)
        if (ch < u' ') ch = u' ';  // one line per header
    const std::string strMessage = "To: " + ToHostText(strAddress) + "\n\n" + ToHostText(strText);
    if (!WriteNumberedDeviceFile(u"\\Services\\Outbox", ".sms", strMessage)) return E_FAIL;
    // Taken only after the file exists, so a failed send uses up no id. Reading and incrementing
    // under one lock gives concurrent senders different ids.
    std::lock_guard<std::mutex> lock(s_mutex);
    if (psmsmidMessageID != nullptr) *psmsmidMessageID = s_nNextMessageId;
    // The id advances even when the caller didn't ask for it.
    ++s_nNextMessageId;
    return S_OK;
}

HRESULT SmsClose(SMS_HANDLE smshHandle) {
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_sessions.find(static_cast<CSmsSession*>(smshHandle));
    if (it == s_sessions.end()) return E_INVALIDARG;
    // Freed before the erase, which is fine because erasing by iterator does not look at the
    // pointed-to session. A second close finds nothing and returns E_INVALIDARG.
    delete *it;
    s_sessions.erase(it);
    return S_OK;
}
