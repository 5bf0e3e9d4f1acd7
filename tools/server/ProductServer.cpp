/*
 * Runs an httplib server on a background thread and answers a fixed set of paths from a few
 * settable values. Start creates the server, registers the routes, binds and launches the loop;
 * Stop ends the loop, joins the thread and then frees the server. Each request is noted first,
 * then goes to the first route that matches, and an error without a body gets a small page at the
 * end. Handlers run on the server's threads while callers change the update text, the codes and
 * the sink, so these and both logs are guarded by m_mutex.
 */
#include "tools/server/ProductServer.h"

#include <httplib.h>

#include <chrono>
#include <sstream>

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";
constexpr char kText[] = "text/plain; charset=utf-8";
constexpr int kKeepAliveSeconds = 1;  // the scanner makes one request per connection
// Start sleeps one millisecond per turn, so this is the number of turns it waits at most, about
// five seconds or somewhat more.
constexpr int kStartWaitMs = 5000;

struct CPage {
    const char* pszPath;
    const char* pszTitle;
    const char* pszBody;
};
// The page handlers keep references to these entries, so the table must outlive the server; static
// storage sees to that.
constexpr CPage s_aPages[] = {
    {"/m/help", "Moxel: помощь",
     "Наведите камеру на QR-код или штрихкод EAN и держите телефон неподвижно: код прочтётся сам."},
    {"/m/invite", "Moxel: пригласить друга",
     "Отправьте другу ссылку на эту страницу: Moxel читает QR-коды и штрихкоды камерой телефона."},
    {"/m/support", "Moxel: поддержка",
     "Опишите, что случилось, и модель телефона: мы ответим на адрес, с которого пришло письмо."},
};

// Sample dynamic codes, so a demonstration has something to resolve.
const std::map<std::string, std::string> s_mapSampleCodes = {
    {"demo", "https://example.org/"},
    {"help", "/m/help"},
};

// Title and body go into the markup as they stand, without escaping, so pass only text that is
// already valid HTML.
std::string Page(const std::string& strTitle, const std::string& strBody) {
    return "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + strTitle +
           "</title></head>\n<body><h1>" + strTitle + "</h1><p>" + strBody + "</p></body></html>\n";
}

// Returns -1 for anything but a hex digit, so callers must check before combining two values: '3'
// gives 3 and 'A' gives 10.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Only strText is folded, so strPrefix must be in lower case. Adding 32 turns 'H' (72) into 'h'
// (104), whatever the locale.
bool StartsWithNoCase(const std::string& strText, const std::string& strPrefix) {
    if (strText.size() < strPrefix.size()) return false;
    for (std::size_t i = 0; i < strPrefix.size(); ++i) {
        const char ch = strText[i] >= 'A' && strText[i] <= 'Z' ? static_cast<char>(strText[i] + 32) : strText[i];
        if (ch != strPrefix[i]) return false;
    }
    return true;
}

// The file name the update line offers: its second word.
std::string PackageOf(const std::string& strUpdateText) {
    // "1.4.263 moxel.cab" gives "moxel.cab". A text with fewer than two words gives an empty name,
    // which ServePackage answers with 404.
    std::istringstream in(strUpdateText);
    std::string strVersion, strPackage;
    in >> strVersion >> strPackage;
    return strPackage;
}

}  // namespace

bool DecodeRedirectTarget(const std::string& strEncoded, std::string* pstrAddress) {
    // The result is built apart, so *pstrAddress stays untouched when the function returns false.
    std::string strAddress;
    for (std::size_t i = 0; i < strEncoded.size(); ++i) {
        char ch = strEncoded[i];
        // Both digits must be there and be hex; otherwise the percent sign is kept as an ordinary
        // character, as in "%zz" or a final "%4".
        if (ch == '%' && i + 2 < strEncoded.size() && HexValue(strEncoded[i + 1]) >= 0 &&
            HexValue(strEncoded[i + 2]) >= 0) {
            // "%3A" becomes 3 * 16 + 10 = 58, a colon. Decoding comes before the check below, so
            // an escaped line break, "%0A", is refused just like a raw one.
            ch = static_cast<char>(HexValue(strEncoded[i + 1]) * 16 + HexValue(strEncoded[i + 2]));
            // With the loop's own step this passes the whole escape, so nothing is decoded twice:
            // "%2541" gives "%41", not "A".
            i += 2;
        }
        // A control character or a blank would break the Location line or
        // smuggle a header into it.
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7F) return false;
        strAddress += ch;
    }
    for (const char* pszScheme : {"http://", "https://"}) {
        const std::string strScheme = pszScheme;
        if (StartsWithNoCase(strAddress, strScheme) && strAddress.size() > strScheme.size()) {
            *pstrAddress = std::move(strAddress);
            return true;
        }
    }
    return false;
}

CProductServer::CProductServer() : m_mapDynamic(s_mapSampleCodes) {}

// Destroying a std::thread that is still joinable ends the program, so the loop is stopped and
// joined first.
CProductServer::~CProductServer() { Stop(); }

bool CProductServer::Start(const std::string& strHost, int nPort) {
    // A second Start is a restart. If the new address cannot be bound, the object is left stopped
    // with port 0.
    Stop();
    m_pServer = std::make_unique<httplib::Server>();
    m_pServer->set_keep_alive_timeout(kKeepAliveSeconds);
    // Routes are registered before the loop starts, so no request can meet a half-filled table.
    Route();
    // The two bind calls report differently, one with a port number and one with a bool; both are
    // brought to a port, or -1 on failure.
    const int nBound = nPort == 0 ? m_pServer->bind_to_any_port(strHost)
                                  : (m_pServer->bind_to_port(strHost, nPort) ? nPort : -1);
    if (nBound <= 0) {
        m_pServer.reset();
        return false;
    }
    m_nPort = nBound;
    m_strHost = strHost;
    // The socket listens already: requests wait in its backlog until the loop runs.
    m_thread = std::thread([this] { m_pServer->listen_after_bind(); });
    // Stop works only once the loop runs, so Start returns only then.
    for (int i = 0; i < kStartWaitMs && !m_pServer->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void CProductServer::Stop() {
    if (!m_pServer) return;
    // The order matters: stop makes the loop return, join waits until the thread no longer uses
    // m_pServer, and only then may it be freed. Logs, update text and codes stay for the next
    // Start.
    m_pServer->stop();
    if (m_thread.joinable()) m_thread.join();
    m_pServer.reset();
    m_nPort = 0;
}

std::string CProductServer::HostPort() const {
    // A colon in the host means an IPv6 address, which needs brackets to keep the port apart:
    // "::1" with 8080 gives "[::1]:8080".
    const bool bIpv6 = m_strHost.find(':') != std::string::npos;
    return (bIpv6 ? "[" + m_strHost + "]" : m_strHost) + ":" + std::to_string(m_nPort);
}

void CProductServer::SetUpdateText(const std::string& strText) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strUpdateText = strText;
}

void CProductServer::SetDynamicCode(const std::string& strId, const std::string& strAddress) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapDynamic[strId] = strAddress;
}

void CProductServer::SetRecordSink(RecordSink fnSink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A request already being served may still call the previous sink once, because ServeLogRecord
    // works on its own copy.
    m_fnSink = std::move(fnSink);
}

std::vector<CProductServer::CLogRecord> CProductServer::LogRecords() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vRecords;
}

std::vector<std::string> CProductServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vRequests;
}

void CProductServer::Route() {
    httplib::Server& server = *m_pServer;
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Noted before routing, so requests that end in 404 are listed too. Returning Unhandled
        // lets the normal routing go on.
        m_vRequests.push_back(req.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The pattern registered next matches this path as well. Routes are tried in the order they
    // were added, so this one must come first.
    server.Get("/download/winmobile.txt", [this](const httplib::Request&, httplib::Response& res) {
        ServeUpdateFile(res);
    });
    server.Get("/download/[^/]+", [this](const httplib::Request& req, httplib::Response& res) {
        ServePackage(req, res);
    });
    // Decoded paths may hold line breaks, which "." does not match.
    server.Get(R"(/log/add/[\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) {
        ServeLogRecord(req, res);
    });
    server.Get(R"(/url/[\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) { ServeRedirect(req, res); });
    server.Get("/dynamic/get.php", [this](const httplib::Request& req, httplib::Response& res) {
        ServeDynamicCode(req, res);
    });
    for (const CPage& page : s_aPages)
        server.Get(page.pszPath, [&page](const httplib::Request&, httplib::Response& res) {
            res.set_content(Page(page.pszTitle, page.pszBody), kHtml);
        });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // ServeUpdateFile and ServePackage set only the status and get this page; the bodies set
        // by ServeRedirect and ServeDynamicCode are kept.
        if (res.body.empty()) res.set_content(Page("Moxel", "Такой страницы нет."), kHtml);
    });
}

void CProductServer::ServeUpdateFile(httplib::Response& res) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_strUpdateText.empty()) {
        res.status = 404;
        return;
    }
    res.set_content(m_strUpdateText, kText);
}

void CProductServer::ServePackage(const httplib::Request& req, httplib::Response& res) const {
    std::string strPackage;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        strPackage = PackageOf(m_strUpdateText);
    }
    // Only the name in the current update text is served, so after SetUpdateText names another
    // package the old path gives 404.
    if (strPackage.empty() || req.path != "/download/" + strPackage) {
        res.status = 404;
        return;
    }
    res.set_content("A stand-in for the installation package " + strPackage + ".\n",
                    "application/vnd.ms-cab-compressed");
}

void CProductServer::ServeLogRecord(const httplib::Request& req, httplib::Response& res) {
    CLogRecord record{req.target, req.get_header_value("User-Agent")};
    RecordSink fnSink;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vRecords.push_back(record);
        fnSink = m_fnSink;
    }
    // Called on a copy and without the lock, so a sink may itself call LogRecords; m_mutex is not
    // recursive and would block. Requests served at the same time can call the sink at the same
    // time.
    if (fnSink) fnSink(record);
    res.set_content("OK\n", kText);
}

void CProductServer::ServeRedirect(const httplib::Request& req, httplib::Response& res) const {
    // The raw target: the server's own decoding of the path would already have
    // split the address at its "?".
    static const std::string s_strPrefix = "/url/";
    std::string strAddress;
    // The route matched the decoded path, but the raw target may spell the prefix with escapes, as
    // in "/%75rl/", so the prefix is checked again before it is cut off.
    if (req.target.compare(0, s_strPrefix.size(), s_strPrefix) != 0 ||
        !DecodeRedirectTarget(req.target.substr(s_strPrefix.size()), &strAddress)) {
        res.status = 400;
        res.set_content(Page("Moxel", "Этот адрес не открывается: переходить можно только по адресам http и https."),
                        kHtml);
        return;
    }
    res.set_redirect(strAddress, 302);
}

void CProductServer::ServeDynamicCode(const httplib::Request& req, httplib::Response& res) const {
    const std::string strId = req.get_param_value("id");
    std::string strAddress;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapDynamic.find(strId);
        if (it != m_mapDynamic.end()) strAddress = it->second;
    }
    // An unknown id, a request without an id and a code stored with an empty address all end here.
    if (strAddress.empty()) {
        res.status = 404;
        res.set_content(Page("Moxel", "Такого кода нет."), kHtml);
        return;
    }
    // The address is sent as stored, without the http check of ServeRedirect; the sample code
    // "help" relies on this, as its address is a path on this server.
    res.set_redirect(strAddress, 302);
}
