// Fuzz target: the content classifier on any text a symbol could hold (as many
// UTF-16 units as the QR reader's text buffer, cut at the first zero), and what the result offers: labels,
// display text, clone, history record, favourites name and address.

#include "content/Classifier.h"
#include "content/ContentPlatform.h"
#include "content/ItemRecords.h"
#include "qr/QRCode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
constexpr std::size_t kMaxTextUnits = QR_TEXT_CAPACITY - 1;  // the buffer keeps room for the zero
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static const bool s_bInstalled = (InstallContentPlatform(), true);
    (void)s_bInstalled;
    std::u16string strText;
    for (std::size_t i = 0; i + 1 < nSize && strText.size() < kMaxTextUnits; i += 2) {
        const auto ch = static_cast<char16_t>(pData[i] | (pData[i + 1] << 8));
        if (ch == u'\0') break;
        strText += ch;
    }
    const std::unique_ptr<CTaggedData> pItem = ClassifyText(strText.c_str());
    if (strText.empty() != (pItem == nullptr)) std::abort();
    if (!pItem) return 0;

    if (pItem->GetTypeLabel() == nullptr || pItem->GetDisplayText() == nullptr) std::abort();
    (void)pItem->GetActionLabel();
    (void)pItem->IsDirectAction();
    char16_t szName[kFavoriteNameChars];
    char16_t szURL[kFavoriteURLChars];
    (void)pItem->GetFavoriteName(szName);
    (void)pItem->GetFavoriteURL(szURL);

    const std::unique_ptr<CTaggedData> pCopy = pItem->Clone();
    CMemoryRecordWriter writer;
    if (!pCopy->WriteRecord(&writer)) std::abort();
    CMemoryRecordReader reader(writer.Bytes().data(), writer.Bytes().size());
    const std::unique_ptr<CTaggedData> pBack = ReadItem(&reader);
    if (!pBack || std::u16string(pBack->GetDisplayText()) != pItem->GetDisplayText()) std::abort();
    return 0;
}
