#pragma once
// A bare TCP server on 127.0.0.1 at a free port, for tests and fuzz targets
// that need a peer an HTTP library would not play: one that accepts and never
// answers, or one that answers with exactly the bytes given, however malformed.
//
// One thread accepts and serves the connections one after another. For each it
// reads the request head (up to the blank line, a bounded while), asks the
// answer function, writes the answer and closes; or, when the function says so,
// keeps the connection open without a word until the client gives up or the
// server stops. It counts what it saw, for the test to look at.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLoopbackServer {
public:
    // Returns false to hold the connection without answering; otherwise fills
    // *pstrAnswer with the bytes to send.
    using AnswerFunction = std::function<bool(const std::string& strRequestHead, std::string* pstrAnswer)>;

    explicit CLoopbackServer(AnswerFunction fnAnswer);
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    // 0 when the server could not be started.
    int Port() const { return m_nPort; }
    // "127.0.0.1:port".
    std::string HostPort() const;

    int Connections() const { return m_nConnections.load(); }
    // Held connections whose client closed them.
    int AbandonedByClient() const { return m_nAbandoned.load(); }
    std::vector<std::string> Requests() const;

private:
    void Run();
    void Serve(int nSocket, std::vector<int>* pvHeld);
    void WatchHeld(std::vector<int>* pvHeld, const std::vector<bool>& vClosed);

    AnswerFunction m_fnAnswer;
    int m_nListen = -1;
    int m_aWake[2] = {-1, -1};
    int m_nPort = 0;
    std::atomic<int> m_nConnections{0};
    std::atomic<int> m_nAbandoned{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_vRequests;
    std::thread m_thread;
};
