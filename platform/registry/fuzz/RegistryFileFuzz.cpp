// Any bytes as a registry file: parsing never crashes, and whatever parses
// comes back the same after writing it out and reading it again.

#include "platform/registry/RegistryTree.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t cbData) {
    using registry_detail::CRegistryTree;
    std::string_view text(reinterpret_cast<const char*>(pData), cbData);
    CRegistryTree tree;
    if (!tree.Parse(text, nullptr)) return 0;
    std::string strFirst = tree.Serialize();
    CRegistryTree again;
    if (!again.Parse(strFirst, nullptr) || again.Serialize() != strFirst) std::abort();
    return 0;
}
