// The decode sequence: from a sampled module matrix to the text of the symbol.

#include "qr/QRCode.h"
#include "qr/QRDecoding.h"
#include "qr/VersionTables.h"

#include "base/Assert.h"

#include <algorithm>

namespace {

bool HasValidMatrix(const CQRCode& code) {
    return code.m_nVersion >= QR_MIN_VERSION && code.m_nVersion <= QR_MAX_VERSION &&
           code.m_nDimension == qr::Dimension(code.m_nVersion) && code.m_pModules != nullptr && code.m_pText != nullptr;
}

}  // namespace

bool CQRCode::Decode() {
    // The size comes from the locating stages; check it before reading a module.
    ASSERT(HasValidMatrix(*this));
    if (!HasValidMatrix(*this)) return false;

    BuildFunctionMap();
    if (!DecodeFormatInfo()) return false;
    Unmask();

    const int nCount = static_cast<int>(g_RawDataBits[m_nVersion - 1] / 8);
    std::vector<std::uint8_t> vCodewords(static_cast<std::size_t>(nCount), 0);
    if (!ExtractCodewords(vCodewords.data(), nCount)) return false;
    std::vector<std::int32_t> vData;
    if (!CorrectBlocks(vCodewords.data(), nCount, vData)) {
        Trace("Correction failed");
        return false;
    }

    std::fill_n(m_pText.get(), QR_TEXT_CAPACITY, u'\0');
    qr::CTextWriter text(m_pText.get(), QR_TEXT_CAPACITY);
    return qr::ParseSegments(vData, m_nVersion, text);
}
