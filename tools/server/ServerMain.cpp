// moxel-server: the product server for demonstrations and tests, on loopback
// unless told otherwise. It prints the address it serves on, then one line per
// log record it receives, and runs until interrupted.

#include "tools/server/ProductServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// For a wrong command line; failing to listen returns 1, so a calling script can tell the two
// apart.
constexpr int kExitUsage = 2;
constexpr int kDefaultPort = 8080;

void PrintUsage(std::FILE* pOut) {
    std::fprintf(pOut,
                 "usage: moxel-server [--host ADDRESS] [--port N] [--update TEXT] [--dynamic ID=ADDRESS]...\n"
                 "  --host     address to listen on (default 127.0.0.1, loopback only)\n"
                 "  --port     port to listen on (default %d; 0 picks a free one)\n"
                 "  --update   the line of /download/winmobile.txt (default \"%s\"); empty: no such file\n"
                 "  --dynamic  a dynamic code that /dynamic/get.php?id=ID resolves to ADDRESS\n"
                 "Prints \"listening on http://HOST:PORT\", then \"record <path> agent=<user agent>\" per log record.\n",
                 kDefaultPort, CProductServer::kDefaultUpdateLine);
}

bool ParsePort(const char* pszText, int* pnPort) {
    char* pszEnd = nullptr;
    const long nPort = std::strtol(pszText, &pszEnd, 10);
    // The whole text must be a number: an empty text leaves pszEnd at the start, and "80x" stops
    // at the "x". A value too big for long is clamped by strtol and then fails the range check. On
    // failure *pnPort keeps its value.
    if (pszEnd == pszText || *pszEnd != '\0' || nPort < 0 || nPort > 65535) return false;
    *pnPort = static_cast<int>(nPort);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string strHost = "127.0.0.1";
    int nPort = kDefaultPort;
    // Made before the options are read, so --update and --dynamic can act on it at once; nothing
    // is bound until Start.
    CProductServer server;
    for (int i = 1; i < argc; ++i) {
        const std::string strOption = argv[i];
        // Checked before the test for a value, because it is the only option that takes none.
        if (strOption == "--help") {
            PrintUsage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            PrintUsage(stderr);
            return kExitUsage;
        }
        const char* pszValue = argv[++i];
        if (strOption == "--host") {
            strHost = pszValue;
        } else if (strOption == "--port") {
            if (!ParsePort(pszValue, &nPort)) {
                std::fprintf(stderr, "moxel-server: bad port: %s\n", pszValue);
                return kExitUsage;
            }
        } else if (strOption == "--update") {
            server.SetUpdateText(pszValue);
        } else if (strOption == "--dynamic") {
            // The first equals sign divides the two, so an address may hold more of them: "a=b=c"
            // gives the id "a" and the address "b=c". An empty id is refused, but an empty address
            // is taken and the server then answers that code with 404.
            const char* pszEquals = std::strchr(pszValue, '=');
            if (pszEquals == nullptr || pszEquals == pszValue) {
                std::fprintf(stderr, "moxel-server: --dynamic wants ID=ADDRESS: %s\n", pszValue);
                return kExitUsage;
            }
            server.SetDynamicCode(std::string(pszValue, pszEquals), pszEquals + 1);
        } else {
            PrintUsage(stderr);
            return kExitUsage;
        }
    }

    // The signals are taken by sigwait below, never by a handler, so stopping
    // the server happens on an ordinary thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so it must be set before Start creates any. Otherwise a
    // signal could reach a server thread and end the process by its default action.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Set before Start, so that the very first record is printed. The flush matters when the
    // output goes to a pipe, where lines would otherwise wait in the buffer.
    server.SetRecordSink([](const CProductServer::CLogRecord& record) {
        std::printf("record %s agent=%s\n", record.m_strTarget.c_str(), record.m_strUserAgent.c_str());
        std::fflush(stdout);
    });
    if (!server.Start(strHost, nPort)) {
        std::fprintf(stderr, "moxel-server: cannot listen on %s:%d\n", strHost.c_str(), nPort);
        return 1;
    }
    // HostPort holds the port really bound, so with --port 0 this line is how a caller learns it.
    // It is printed after Start, when connections are already accepted.
    std::printf("listening on http://%s\n", server.HostPort().c_str());
    std::fflush(stdout);

    int nSignal = 0;
    sigwait(&signals, &nSignal);
    server.Stop();
    return 0;
}
