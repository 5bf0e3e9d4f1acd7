#include "content/TaggedData.h"

#include "base/Assert.h"
#include "content/ContentActions.h"
#include "content/WideText.h"
#include "net/ServerHost.h"

#include <string_view>

namespace {

constexpr const char16_t* s_ppLinkPrefixes[] = {u"http://", u"https://", u"urlto:"};
constexpr const char16_t* s_ppLinkTerminators[] = {u" ", u";"};
constexpr int kLinkActions = ITEM_ACTION_FAVORITE | ITEM_ACTION_SAVE | ITEM_ACTION_SMS | ITEM_ACTION_EMAIL;
constexpr std::u16string_view kFavoriteSuffix = u".url";

// A host name may hold letters, digits, hyphens and dots; nothing else may reach
// a favourites file name, so no address can name a file outside the folder.
bool IsHostNameUnit(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'-' ||
           ch == u'.';
}

// The product server's own address: "http://" and the host, or the host alone,
// followed by the end of the host part. A plain prefix test would let
// "host.elsewhere.example" pass for the server.
bool IsServerAddress(std::u16string_view url, std::u16string_view host) {
    for (std::u16string_view scheme : {std::u16string_view(u"http://"), std::u16string_view()}) {
        if (!StartsWithNoCase(url, scheme)) continue;
        const std::u16string_view rest = url.substr(scheme.size());
        if (!StartsWithNoCase(rest, host)) continue;
        if (rest.size() == host.size()) return true;
        const char16_t chNext = rest[host.size()];
        if (chNext == u'/' || chNext == u':' || chNext == u'?' || chNext == u'#') return true;
    }
    return false;
}

}  // namespace

CTaggedLink::CTaggedLink() : CTaggedData(s_ppLinkPrefixes, 3, s_ppLinkTerminators, 2, kLinkActions) {}

CTaggedLink::CTaggedLink(const char16_t* const* ppPrefixes, int nPrefixes, const char16_t* const* ppTerminators,
                         int nTerminators, int nActions)
    : CTaggedData(ppPrefixes, nPrefixes, ppTerminators, nTerminators, nActions) {}

std::unique_ptr<CTaggedData> CTaggedLink::Clone() const { return std::make_unique<CTaggedLink>(*this); }

bool CTaggedLink::WriteRecord(IRecordWriter* pFile) const { return WriteStringRecord(pFile, RECORD_LINK, m_strURL); }

bool CTaggedLink::ReadRecord(IRecordReader* pFile) { return ReadStringRecord(pFile, &m_strURL); }

bool CTaggedLink::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    if (!FindTag(pDataLC, m_nContentEnd)) return false;
    const std::u16string_view match = std::u16string_view(pDataLC).substr(m_nMatchStart);
    if (match.starts_with(u"http://") || match.starts_with(u"https://")) {
        // The scheme stays part of the address.
        m_strURL = Slice(pData, m_nMatchStart, m_nContentEnd);
    } else {
        m_strURL = Content(pData);
    }
    // An empty address is kept all the same.
    const std::size_t url_length = m_strURL->size();
    ASSERT(url_length > 0);
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}

const char16_t* CTaggedLink::GetActionLabel() const { return u"Перейти"; }

const char16_t* CTaggedLink::GetDisplayText() const { return StringOrNull(m_strURL); }

void CTaggedLink::DoAction() {
    if (IContentPlatform* pPlatform = GetContentPlatform()) pPlatform->OpenLink(*this);
}

bool CTaggedLink::IsDirectAction() const {
    return m_strURL && IsServerAddress(*m_strURL, GetProductServerHost());
}

const char16_t* CTaggedLink::GetTypeLabel() const { return u"Ссылка"; }

bool CTaggedLink::GetFavoriteName(char16_t* pBuff) const {
    ASSERT(pBuff);
    IContentPlatform* pPlatform = GetContentPlatform();
    if (pBuff == nullptr || pPlatform == nullptr || !m_strURL) return false;
    char16_t szHost[kFavoriteNameChars] = {};
    if (!pPlatform->GetHostName(m_strURL->c_str(), szHost, kFavoriteNameChars)) return false;
    const std::u16string_view host(szHost);
    if (host.empty() || host.size() + kFavoriteSuffix.size() >= kFavoriteNameChars) return false;
    for (char16_t ch : host)
        if (!IsHostNameUnit(ch)) return false;
    host.copy(pBuff, host.size());
    kFavoriteSuffix.copy(pBuff + host.size(), kFavoriteSuffix.size());
    pBuff[host.size() + kFavoriteSuffix.size()] = u'\0';
    return true;
}

bool CTaggedLink::GetFavoriteURL(char16_t* pBuff) const {
    ASSERT(pBuff);
    if (pBuff == nullptr || !m_strURL) return false;
    // A line break would start a new line in the favourites file.
    std::u16string strURL;
    for (char16_t ch : *m_strURL)
        if (ch != u'\r' && ch != u'\n') strURL += ch;
    // Only an address from a damaged history file can be this long.
    if (strURL.size() >= kFavoriteURLChars) return false;
    strURL.copy(pBuff, strURL.size());
    pBuff[strURL.size()] = u'\0';
    return true;
}
