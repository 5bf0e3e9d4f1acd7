/*
 * Runs a small TCP server on one thread of its own. The constructor binds and learns the port
 * before it starts the thread; Run then waits in poll for a stop byte, a new connection or
 * activity on a held one. Serve and the answer function run on that same thread, so a slow client
 * delays the others. The list of held sockets belongs to Run alone, while the counters are atomic
 * and the requests sit behind a mutex because the test reads them from outside.
 */
#include "tools/testsupport/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// How long a client may take to send its request head, and how much of it is kept.
constexpr int kHeadWaitMs = 2000;
// Checked before each read, so the last read may carry the head a little past it.
constexpr std::size_t kMaxHead = 64 * 1024;

// Reads until the blank line that ends the head, the limit, or silence.
std::string ReadHead(int nSocket) {
    std::string strHead;
    // One deadline for the whole head: a client that sends byte by byte does not gain time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeadWaitMs);
    while (strHead.find("\r\n\r\n") == std::string::npos && strHead.size() < kMaxHead) {
        const auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (nLeft <= 0) break;
        pollfd fd{nSocket, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(nLeft)) <= 0) break;
        char aBuffer[4096];
        const ssize_t nRead = ::recv(nSocket, aBuffer, sizeof aBuffer, 0);
        if (nRead <= 0) break;
        strHead.append(aBuffer, static_cast<std::size_t>(nRead));
    }
    return strHead;
}

void WriteAll(int nSocket, const std::string& strData) {
    std::size_t nSent = 0;
    while (nSent < strData.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the test process.
        const ssize_t n = ::send(nSocket, strData.data() + nSent, strData.size() - nSent, MSG_NOSIGNAL);
        if (n <= 0) return;
        nSent += static_cast<std::size_t>(n);
    }
}

}  // namespace

CLoopbackServer::CLoopbackServer(AnswerFunction fnAnswer) : m_fnAnswer(std::move(fnAnswer)) {
    m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An early return leaves the port at 0 and no thread; the destructor closes whatever was
    // opened.
    if (m_nListen < 0 || ::pipe2(m_aWake, O_CLOEXEC) != 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t nLength = sizeof address;
    if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_nListen, 16) != 0 ||
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength) != 0)
        return;
    // Set before the thread starts and not changed again, so Port() needs no lock.
    m_nPort = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

CLoopbackServer::~CLoopbackServer() {
    if (m_thread.joinable()) {
        // The byte wakes the poll in Run. The descriptors are closed only after the join, when the
        // thread no longer uses them.
        const char chStop = 0;
        (void)!::write(m_aWake[1], &chStop, 1);
        m_thread.join();
    }
    for (int nFd : {m_nListen, m_aWake[0], m_aWake[1]})
        if (nFd >= 0) ::close(nFd);
}

std::string CLoopbackServer::HostPort() const { return "127.0.0.1:" + std::to_string(m_nPort); }

std::vector<std::string> CLoopbackServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vRequests;
}

void CLoopbackServer::Run() {
    std::vector<int> vHeld;
    for (;;) {
        // Slots 0 and 1 are fixed and held sockets follow, hence the i + 2 below.
        std::vector<pollfd> vFds = {{m_aWake[0], POLLIN, 0}, {m_nListen, POLLIN, 0}};
        for (int nHeld : vHeld) vFds.push_back({nHeld, POLLIN, 0});
        if (::poll(vFds.data(), vFds.size(), -1) < 0) continue;
        if (vFds[0].revents != 0) break;
        std::vector<bool> vClosed(vHeld.size(), false);
        for (std::size_t i = 0; i < vHeld.size(); ++i) vClosed[i] = vFds[i + 2].revents != 0;
        // Comes before Serve, which may append to vHeld and break its match with vClosed.
        WatchHeld(&vHeld, vClosed);
        if (vFds[1].revents & POLLIN) {
            const int nSocket = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (nSocket >= 0) Serve(nSocket, &vHeld);
        }
    }
    for (int nHeld : vHeld) ::close(nHeld);
}

void CLoopbackServer::Serve(int nSocket, std::vector<int>* pvHeld) {
    ++m_nConnections;
    const std::string strHead = ReadHead(nSocket);
    {
        // Recorded before the answer is sent, so a client that has its answer finds its request in
        // Requests(). A partial or empty head is recorded too.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vRequests.push_back(strHead);
    }
    std::string strAnswer;
    if (!m_fnAnswer(strHead, &strAnswer)) {
        // The socket now belongs to the held list; WatchHeld closes it when the client goes, or
        // Run when it ends.
        pvHeld->push_back(nSocket);
        return;
    }
    WriteAll(nSocket, strAnswer);
    ::shutdown(nSocket, SHUT_WR);
    ::close(nSocket);
}

void CLoopbackServer::WatchHeld(std::vector<int>* pvHeld, const std::vector<bool>& vClosed) {
    std::vector<int> vStill;
    for (std::size_t i = 0; i < pvHeld->size(); ++i) {
        const int nSocket = (*pvHeld)[i];
        if (!vClosed[i]) {
            vStill.push_back(nSocket);
            continue;
        }
        char aBuffer[512];
        // A held socket wakes poll for new data as well as for a close, and only reading tells
        // them apart: 0 bytes means closed. Errors other than EAGAIN and EINTR also count as
        // abandoned.
        const ssize_t nRead = ::recv(nSocket, aBuffer, sizeof aBuffer, MSG_DONTWAIT);
        if (nRead > 0 || (nRead < 0 && (errno == EAGAIN || errno == EINTR))) {
            vStill.push_back(nSocket);  // more of the request; still no answer
            continue;
        }
        ++m_nAbandoned;
        ::close(nSocket);
    }
    pvHeld->swap(vStill);
}
