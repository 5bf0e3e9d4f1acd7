/*
 * Starts a local product server and then redirects the process environment to it and to the
 * recording browsers. Programs inherit these settings, so the object must exist before they are
 * started and outlive their use.
 */
#include "tools/testsupport/WebTestBed.h"

#include <cstdlib>

namespace {

constexpr const char* s_apszSettings[] = {"MOXEL_SERVER", "MOXEL_RESOLVER", "MOXEL_BROWSER"};
constexpr const char* s_apszProxies[] = {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"};

}  // namespace

CWebTestBed::CWebTestBed(const std::filesystem::path& folder)
    : m_bin(folder / "bin"), m_desktop(m_bin, "xdg-open"), m_builtIn(m_bin, "browser") {
    for (const char* pszName : s_apszProxies) ::unsetenv(pszName);
    if (!m_server.Start()) return;
    ::setenv("MOXEL_SERVER", Host().c_str(), 1);
    ::setenv("MOXEL_RESOLVER", ("localhost:" + std::to_string(m_server.Port())).c_str(), 1);
    ::setenv("MOXEL_BROWSER", m_builtIn.Program().c_str(), 1);
    // The old PATH is kept for the destructor and follows m_bin, so other programs are still
    // found.
    const char* pszPath = std::getenv("PATH");
    m_strPath = pszPath != nullptr ? pszPath : "";
    ::setenv("PATH", (m_bin.string() + ":" + m_strPath).c_str(), 1);
}

CWebTestBed::~CWebTestBed() {
    // Without a server PATH was never saved, and restoring it would empty it.
    if (!Started()) return;
    ::setenv("PATH", m_strPath.c_str(), 1);
    for (const char* pszName : s_apszSettings) ::unsetenv(pszName);
}

std::string CWebTestBed::Opened(const CRecordingBrowser& browser, std::size_t nStart) {
    if (!browser.WaitForOpened(nStart)) return "";
    // Starts count from 1, the list from 0.
    return browser.Opened()[nStart - 1];
}

bool CWebTestBed::Follow(const std::string& strAddress, CRawAnswer* pAnswer) const {
    const std::string strOrigin = "http://" + Host();
    if (strAddress.compare(0, strOrigin.size(), strOrigin) != 0) return false;
    return RawHttpGet(m_server.Port(), strAddress.substr(strOrigin.size()), pAnswer);
}
