#include "content/ContentPlatform.h"

#include "content/ContentActions.h"
#include "content/ItemClock.h"
#include "content/TaggedData.h"
#include "content/WideText.h"
#include "base/Assert.h"
#include "net/ServerHost.h"
#include "platform/inet/CrackUrl.h"
#include "platform/kernel/Kernel.h"
#include "platform/services/Contacts.h"
#include "platform/services/Phone.h"
#include "platform/services/Shell.h"
#include "platform/services/Sms.h"
#include "platform/ui/MessageBox.h"
#include "settings/Settings.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

std::atomic<HWND> s_hWndMain{nullptr};

constexpr char16_t kResultCaption[] = u"Результат операции";
// The SMS confirmation's caption is spelt this way on the device.
constexpr char16_t kSmsResultCaption[] = u"Результат опареции";

// The provider data of a text message: 688 bytes, its second and third 32-bit
// words set to 1.
constexpr std::size_t kSmsProviderDataBytes = 688;

void ShowResult(const char16_t* pszText, const char16_t* pszCaption, UINT uType) {
    MessageBoxW(s_hWndMain.load(), pszText, pszCaption, uType);
}

// Starts ShellExecuteEx for one file and parameters; true when a process came back.
bool ShellOpen(LPCWSTR pszFile, LPCWSTR pszParameters, bool* pbStarted) {
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = u"Open";
    info.lpFile = pszFile;
    info.lpParameters = pszParameters;
    info.nShow = SW_SHOW;
    *pbStarted = ShellExecuteEx(&info) != FALSE;
    return info.hProcess != nullptr;
}

class CContentPlatform final : public IContentPlatform {
public:
    void OpenLink(const CTaggedLink& link) override;
    void SendSms(const CTaggedSms& sms) override;
    void CallPhone(const CTaggedPhone& phone) override;
    void AddContact(const CTaggedBusinessCard& card) override;
    bool GetHostName(const char16_t* pszURL, char16_t* pBuff, std::size_t nBuff) override;
};

// True for an address that a browser may be given: http or https, any case.
bool IsWebAddress(std::u16string_view url) {
    return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://");
}

void CContentPlatform::OpenLink(const CTaggedLink& link) {
    ASSERT(link.m_strURL);
    const std::u16string strURL = link.m_strURL.value_or(u"");
    std::u16string strAddress;
    if (link.IsDirectAction()) {
        // The product server's own address opens as it is; one without a scheme
        // (from "urlto:") gets "http://", or the browser would take it for a file.
        strAddress = IsWebAddress(strURL) ? strURL : u"http://" + strURL;
    } else {
        // Every other address goes through the product server's redirect, which
        // decodes it: encoded, its "#", "?" and "&" stay its own instead of the
        // redirect's.
        strAddress = GetProductServerAddress(u"/url/") + PercentEncode(strURL);
    }
    OpenURL(strAddress.c_str(), false);
}

void CContentPlatform::SendSms(const CTaggedSms& sms) {
    SMS_HANDLE hSms = nullptr;
    if (FAILED(SmsOpen(SMS_MSGTYPE_TEXT, SMS_MODE_SEND, &hSms, nullptr))) return;
    SMS_ADDRESS address{};
    address.smsatAddressType = SMSAT_UNKNOWN;
    const std::u16string strNumber = sms.m_strNumber.value_or(u"");
    strNumber.copy(address.ptsAddress, SMS_MAX_ADDRESS_LENGTH);
    std::uint8_t aProviderData[kSmsProviderDataBytes] = {};
    const std::uint32_t nOne = 1;
    std::memcpy(aProviderData + 4, &nOne, 4);
    std::memcpy(aProviderData + 8, &nOne, 4);
    const std::u16string strText = sms.m_strText.value_or(u"");
    SMS_MESSAGE_ID nMessageId = 0;
    const HRESULT hr = SmsSendMessage(hSms, nullptr, &address, nullptr,
                                      reinterpret_cast<const BYTE*>(strText.c_str()),
                                      static_cast<DWORD>(strText.size() * sizeof(char16_t)), aProviderData,
                                      kSmsProviderDataBytes, SMSDE_OPTIMAL, 0, &nMessageId);
    if (SUCCEEDED(hr)) ShowResult(u"Сообщение отправлено", kSmsResultCaption, MB_OK);
    SmsClose(hSms);
}

void CContentPlatform::CallPhone(const CTaggedPhone& phone) {
    const std::u16string strNumber = phone.m_strNumber.value_or(u"");
    PHONEMAKECALLINFO info{};
    info.cbSize = sizeof info;
    info.dwFlags = PMCF_DEFAULT;
    info.pszDestAddress = strNumber.c_str();
    PhoneMakeCall(&info);
}

void CContentPlatform::AddContact(const CTaggedBusinessCard& card) {
    CONTACTINFO contact{};
    contact.pszFirstName = card.m_FirstName.GetDisplayText();
    contact.pszLastName = card.m_LastName.GetDisplayText();
    contact.pszJobTitle = card.m_JobTitle.GetDisplayText();
    contact.pszCompanyName = card.m_Company.GetDisplayText();
    contact.pszBusinessTelephoneNumber = card.m_BusinessPhone.GetDisplayText();
    contact.pszMobileTelephoneNumber = card.m_MobilePhone.GetDisplayText();
    contact.pszEmail1Address = card.m_Email.GetDisplayText();
    if (SUCCEEDED(ContactsAddContact(&contact)))
        ShowResult(u"Добавление прошло успешно", kResultCaption, MB_OK);
    else
        ShowResult(u"Ошибка при добавлении в контакты", kResultCaption, MB_ICONERROR);
}

bool CContentPlatform::GetHostName(const char16_t* pszURL, char16_t* pBuff, std::size_t nBuff) {
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = pBuff;
    parts.dwHostNameLength = static_cast<DWORD>(nBuff);
    return InternetCrackUrlW(pszURL, 0, 0, &parts) != FALSE;
}

CContentPlatform s_platform;

}  // namespace

void SetContentMainWindow(HWND hWnd) { s_hWndMain.store(hWnd); }

HWND GetContentMainWindow() { return s_hWndMain.load(); }

bool OpenURL(const char16_t* pszURL, bool bForceBrowser) {
    // Anything but a web address would be opened by the desktop as a file.
    if (pszURL == nullptr || !IsWebAddress(pszURL)) return false;
    if (!g_bUseIELoaded) LoadUseIE();
    bool bStarted = false;
    if (!g_bUseIE && !bForceBrowser) {
        const bool bProcess = ShellOpen(pszURL, nullptr, &bStarted);
        if (bStarted) return bProcess;
    }
    return ShellOpen(kBuiltInBrowser, pszURL, &bStarted);
}

void InstallContentPlatform() {
    SetItemClock(GetLocalTime);
    SetContentPlatform(&s_platform);
}
