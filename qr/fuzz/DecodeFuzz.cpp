// Fuzz target: Decode on arbitrary module matrices. The first byte picks the version,
// the remaining bytes give the modules, one bit each (missing ones are light).

#include "qr/QRCode.h"
#include "qr/VersionTables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1) return 0;
    CQRCode code;
    code.m_nVersion = 1 + pData[0] % QR_MAX_VERSION;
    code.m_nDimension = qr::Dimension(code.m_nVersion);
    const std::size_t nModules = static_cast<std::size_t>(code.m_nDimension) * static_cast<std::size_t>(code.m_nDimension);
    code.m_pModules = std::make_unique<std::uint8_t[]>(nModules);
    for (std::size_t i = 0; i < nModules && 1 + i / 8 < nSize; ++i) code.m_pModules[i] = (pData[1 + i / 8] >> (i % 8)) & 1;
    code.Decode();
    return 0;
}
