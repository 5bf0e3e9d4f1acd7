#pragma once
// CProductServer: the product server, small enough for tests and
// demonstrations, over cpp-httplib. It is a tool beside the scanner, not part
// of it. It answers the scanner's paths:
//
//   /download/winmobile.txt   the update file: its one line, settable
//   /download/<package>       a stand-in for the package the update line names
//   /log/add/...              a log record: kept, in order, with its user agent
//   /url/<address>            a redirect to the percent-encoded address, decoded,
//                             when it is an http or https address; refused otherwise
//   /m/help, /m/invite, /m/support   small pages
//   /dynamic/get.php?id=<id>  a redirect to the address of a dynamic code in a
//                             small table
//
// and 404 to everything else. It serves on its own threads between Start and
// Stop; every call is safe from any thread.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

class CProductServer {
public:
    struct CLogRecord {
        std::string m_strTarget;     // the request target as it came, query included
        std::string m_strUserAgent;
    };
    using RecordSink = std::function<void(const CLogRecord& record)>;

    // The update line when none is set: the scanner's own version, so no update.
    static constexpr const char* kDefaultUpdateLine = "1.4.263 moxel.cab";

    CProductServer();
    ~CProductServer();
    CProductServer(const CProductServer&) = delete;
    CProductServer& operator=(const CProductServer&) = delete;

    // Binds to strHost (loopback by default) at nPort, 0 meaning any free port,
    // and starts serving. False when the address cannot be bound.
    bool Start(const std::string& strHost = "127.0.0.1", int nPort = 0);
    void Stop();
    int Port() const { return m_nPort; }
    // "host:port", as MOXEL_SERVER takes it.
    std::string HostPort() const;

    // The text of the update file; empty means the file is missing (404).
    void SetUpdateText(const std::string& strText);
    // Adds or replaces a dynamic code's address.
    void SetDynamicCode(const std::string& strId, const std::string& strAddress);
    // Called on a server thread for every log record, after it is kept.
    void SetRecordSink(RecordSink fnSink);

    std::vector<CLogRecord> LogRecords() const;
    // Every request target served, in order of arrival.
    std::vector<std::string> Requests() const;

private:
    void Route();
    void ServeUpdateFile(httplib::Response& res) const;
    void ServePackage(const httplib::Request& req, httplib::Response& res) const;
    void ServeLogRecord(const httplib::Request& req, httplib::Response& res);
    void ServeRedirect(const httplib::Request& req, httplib::Response& res) const;
    void ServeDynamicCode(const httplib::Request& req, httplib::Response& res) const;

    std::unique_ptr<httplib::Server> m_pServer;
    std::thread m_thread;
    int m_nPort = 0;
    std::string m_strHost;
    mutable std::mutex m_mutex;
    std::string m_strUpdateText = kDefaultUpdateLine;
    std::map<std::string, std::string> m_mapDynamic;
    RecordSink m_fnSink;
    std::vector<CLogRecord> m_vRecords;
    std::vector<std::string> m_vRequests;
};

// The address behind "/url/" in a request target: percent escapes decoded,
// everything else as it stands. False when it is no http or https address, or
// holds a control character or a blank, which no redirect may carry.
bool DecodeRedirectTarget(const std::string& strEncoded, std::string* pstrAddress);
