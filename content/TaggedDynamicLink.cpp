#include "content/TaggedData.h"

#include "base/Assert.h"
#include "content/WideText.h"
#include "net/ServerHost.h"

namespace {

// A dynamic code begins with the three control characters VT, FF and CR and a colon.
constexpr const char16_t* s_ppDynamicPrefixes[] = {u"\u000B\u000C\u000D:"};
constexpr const char16_t* s_ppDynamicTerminators[] = {u" ", u";"};

}  // namespace

CTaggedDynamicLink::CTaggedDynamicLink() : CTaggedLink(s_ppDynamicPrefixes, 1, s_ppDynamicTerminators, 2, 0) {}

bool CTaggedDynamicLink::Parse(const char16_t* pData, const char16_t* pDataLC, CTaggedDataList* pItems) {
    // An identifier that is too long is no code of the resolver's: cutting it would
    // open some other code's address. Skip it and look for the next marker.
    std::u16string strId;
    do {
        if (!FindTag(pDataLC, m_nContentEnd)) return false;
        strId = Content(pData);
    } while (strId.size() > kMaxIdentifier);
    const std::size_t length = strId.size();
    ASSERT(length > 0);
    m_strURL = u"http://" + GetResolverHost() + u"/dynamic/get.php?id=" + PercentEncode(strId);
    if (pItems != nullptr) pItems->push_back(Clone());
    return true;
}
