/*
 * Lets one process find a window of another through a named Unix socket and ask it to come
 * forward. PublishTopLevelWindow binds the name and starts a listener thread; FindPublishedWindow
 * connects to the same name and keeps the open connection behind a handle, which
 * BringRemoteForward spends on one request. Two maps under one mutex hold the listeners by window
 * and the connections by remote handle. Both sides build the name with SocketName, so they meet
 * only when device root, class and title agree.
 */
#include "platform/ui/InstanceLink.h"

#include "platform/fs/DeviceFs.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/WindowSystem.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace ui {

namespace {

// Handles for windows of other processes: a range that local handles never
// reach.
constexpr std::uintptr_t kRemoteBase = std::uintptr_t(1) << 40;
// How long a listener waits for a peer's request before hanging up.
constexpr int kRequestTimeoutMs = 1000;
constexpr char kFrontRequest[] = "front\n";

// The thread works through a raw pointer to this record, so it must be joined before the record
// goes; Stop does that.
struct CListener {
    int m_nSocket = -1;
    int m_nWakeRead = -1;
    int m_nWakeWrite = -1;
    std::thread m_thread;
};

std::atomic<bool> s_bEnabled{false};
std::mutex s_mutex;
std::map<std::uintptr_t, std::unique_ptr<CListener>> s_mapListeners;
std::map<std::uintptr_t, int> s_mapRemote;
std::uintptr_t s_nNextRemote = 1;

std::string SocketName(const std::u16string& strClass, const std::u16string& strTitle) {
    std::filesystem::path pathDevice;
    GetDeviceRoot(&pathDevice);
    std::error_code ec;
    // Canonical form makes different spellings of one folder give one name; if that fails, the
    // path is used as it stands.
    std::filesystem::path pathRoot = std::filesystem::weakly_canonical(pathDevice, ec);
    if (ec) pathRoot = pathDevice;
    std::string strKey = pathRoot.string() + '\n' + ToU8(strClass) + '\n' + ToU8(strTitle);
    // FNV-1a, 64 bits: the name only has to be the same for the same key.
    std::uint64_t nHash = 1469598103934665603ull;
    for (unsigned char c : strKey) nHash = (nHash ^ c) * 1099511628211ull;
    char sz[40];
    // 9 characters and 16 hex digits make 25, which fits sz and also sun_path after its leading
    // zero.
    std::snprintf(sz, sizeof sz, "moxel-ui/%016llx", static_cast<unsigned long long>(nHash));
    return sz;
}

socklen_t FillAddress(const std::string& strName, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace.
    std::memcpy(addr.sun_path + 1, strName.data(), strName.size());
    // An abstract name is compared over its full given length, so only the zero byte and the name
    // are counted. With sizeof addr the trailing zeros would become part of the name.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strName.size());
}

// Owns nClient and closes it on each path. It runs on the listener thread, so a silent peer delays
// the next client, or Stop, until the timeout.
void ServeOne(int nClient, HWND hWnd, FrontProc pfnFront) {
    pollfd pfd{nClient, POLLIN, 0};
    char buf[16] = {};
    if (poll(&pfd, 1, kRequestTimeoutMs) == 1) {
        ssize_t n = read(nClient, buf, sizeof buf - 1);
        if (n > 0 && std::strncmp(buf, kFrontRequest, sizeof kFrontRequest - 1) == 0)
            RunOnScreenThread([hWnd, pfnFront] { pfnFront(hWnd); });
    }
    close(nClient);
}

void Listen(CListener* pListener, HWND hWnd, FrontProc pfnFront) {
    for (;;) {
        pollfd pfd[2] = {{pListener->m_nSocket, POLLIN, 0}, {pListener->m_nWakeRead, POLLIN, 0}};
        if (poll(pfd, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is looked at first, so a stop wins over a connection that is waiting at
        // the same time.
        if (pfd[1].revents) return;
        if (pfd[0].revents & POLLIN) {
            int nClient = accept(pListener->m_nSocket, nullptr, nullptr);
            if (nClient >= 0) ServeOne(nClient, hWnd, pfnFront);
        }
    }
}

// The order matters: the byte ends the thread's endless poll, the join waits for it to leave, and
// only then are the descriptors closed. Closing them earlier could let their numbers be reused
// while the thread still polls them.
void Stop(std::unique_ptr<CListener> pListener) {
    if (!pListener) return;
    char c = 1;
    if (write(pListener->m_nWakeWrite, &c, 1) < 0) {
        // The pipe is ours and empty; a failed write leaves only the close below.
    }
    if (pListener->m_thread.joinable()) pListener->m_thread.join();
    close(pListener->m_nSocket);
    close(pListener->m_nWakeRead);
    close(pListener->m_nWakeWrite);
}

}  // namespace

void EnableInstancePublishing(bool bEnable) { s_bEnabled = bEnable; }

void PublishTopLevelWindow(HWND hWnd, const std::u16string& strClass, const std::u16string& strTitle,
                           FrontProc pfnFront) {
    if (!s_bEnabled || strClass.empty() || !pfnFront) return;
    sockaddr_un addr;
    socklen_t nLength = FillAddress(SocketName(strClass, strTitle), addr);
    int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return;
    int nPipe[2];
    // The pipe is made last, so when any of the three steps fails only the socket is left to
    // close.
    if (bind(nSocket, reinterpret_cast<sockaddr*>(&addr), nLength) != 0 || listen(nSocket, 4) != 0 ||
        pipe(nPipe) != 0) {
        // Another process holds the name: it is the one that will be found.
        close(nSocket);
        return;
    }
    auto pListener = std::make_unique<CListener>();
    pListener->m_nSocket = nSocket;
    pListener->m_nWakeRead = nPipe[0];
    pListener->m_nWakeWrite = nPipe[1];
    CListener* pRaw = pListener.get();
    pListener->m_thread = std::thread(Listen, pRaw, hWnd, pfnFront);
    std::lock_guard lock(s_mutex);
    s_mapListeners[HandleKey(hWnd)] = std::move(pListener);
}

void UnpublishWindow(HWND hWnd) {
    std::unique_ptr<CListener> pListener;
    {
        std::lock_guard lock(s_mutex);
        auto it = s_mapListeners.find(HandleKey(hWnd));
        if (it == s_mapListeners.end()) return;
        pListener = std::move(it->second);
        s_mapListeners.erase(it);
    }
    // Stop joins a thread, so it runs after s_mutex is released and does not hold up other
    // callers.
    Stop(std::move(pListener));
}

HWND FindPublishedWindow(const std::u16string& strClass, const std::u16string& strTitle) {
    sockaddr_un addr;
    socklen_t nLength = FillAddress(SocketName(strClass, strTitle), addr);
    int nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return nullptr;
    // A successful connect is the proof that a window is published. Once the peer accepts, it
    // waits only kRequestTimeoutMs for the request, so the handle is meant for prompt use.
    if (connect(nSocket, reinterpret_cast<sockaddr*>(&addr), nLength) != 0) {
        close(nSocket);
        return nullptr;
    }
    std::lock_guard lock(s_mutex);
    // The first handle is (2^40 + 1) * 4 = 2^42 + 4, just above the 2^42 that IsRemoteWindow tests
    // against.
    std::uintptr_t nKey = (kRemoteBase + s_nNextRemote++) << 2;
    s_mapRemote[nKey] = nSocket;
    return reinterpret_cast<HWND>(nKey);
}

bool IsRemoteWindow(HWND hWnd) { return HandleKey(hWnd) >= (kRemoteBase << 2); }

bool BringRemoteForward(HWND hWnd) {
    int nSocket = -1;
    {
        std::lock_guard lock(s_mutex);
        auto it = s_mapRemote.find(HandleKey(hWnd));
        if (it == s_mapRemote.end()) return false;
        nSocket = it->second;
        // The handle is used up here, whether or not the send succeeds; a second call returns
        // false.
        s_mapRemote.erase(it);
    }
    // MSG_NOSIGNAL makes a peer that has hung up show as a failed send instead of a SIGPIPE, which
    // would by default end the process.
    bool bSent = send(nSocket, kFrontRequest, sizeof kFrontRequest - 1, MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(sizeof kFrontRequest - 1);
    close(nSocket);
    return bSent;
}

void StopInstanceLink() {
    std::map<std::uintptr_t, std::unique_ptr<CListener>> mapListeners;
    std::map<std::uintptr_t, int> mapRemote;
    {
        std::lock_guard lock(s_mutex);
        mapListeners.swap(s_mapListeners);
        mapRemote.swap(s_mapRemote);
    }
    for (auto& [key, p] : mapListeners) Stop(std::move(p));
    for (auto& [key, n] : mapRemote) close(n);
}

}  // namespace ui
