// The product server's answer to the update check, as the network could bring
// it: the input goes out byte for byte from a loopback peer, and the whole
// check (status, available data, the read, the update file) runs on it. When
// the first byte is odd, a valid status line comes first, so that the
// fuzzer spends its time on headers and bodies as well as on status lines.
// The request goes through the peer as a proxy, so redirects stay on loopback.

#include "net/UpdateChecker.h"
#include "net/UpdateFile.h"
#include "tools/testsupport/LoopbackServer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex s_mutex;
std::string s_strAnswer;

CLoopbackServer& Peer() {
    static CLoopbackServer* s_pPeer = [] {
        auto* pPeer = new CLoopbackServer([](const std::string&, std::string* pstrAnswer) {
            std::lock_guard<std::mutex> lock(s_mutex);
            *pstrAnswer = s_strAnswer;
            return true;  // always answer, even with nothing, and close
        });
        ::setenv("MOXEL_SERVER", pPeer->HostPort().c_str(), 1);
        // The peer is the proxy too: an answer that redirects elsewhere is
        // followed to the peer again, never out to the network.
        const std::string strProxy = "http://" + pPeer->HostPort();
        for (const char* pszName : {"http_proxy", "https_proxy", "all_proxy"}) ::setenv(pszName, strProxy.c_str(), 1);
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        return pPeer;
    }();
    return *s_pPeer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    Peer();
    std::string strAnswer(reinterpret_cast<const char*>(pData), nSize);
    if (nSize > 0 && (pData[0] & 1) != 0) strAnswer = "HTTP/1.1 200 OK\r\n" + strAnswer.substr(1);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_strAnswer = std::move(strAnswer);
    }
    char16_t szAddress[kDownloadAddressChars + 1];
    szAddress[kDownloadAddressChars] = u'#';
    CheckForUpdate(szAddress, nullptr);
    if (szAddress[kDownloadAddressChars] != u'#') __builtin_trap();
    return 0;
}
