/*
 * Sends one GET to a loopback port, collects bytes until the server closes, and splits them at the
 * first blank line into head and body without decoding either. The head keeps the CR LF of its
 * last line, which the header lookup relies on to find where each line ends. The answer is filled
 * in only when a complete head with a status number arrived.
 */
#include "tools/testsupport/RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A bounded wait per read, so a silent server fails the test instead of hanging it.
constexpr int kReadWaitMs = 5000;

// Changes ASCII letters alone, whatever the locale: 'A' is 65 and 65 + 32 is 'a'.
char Lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

}  // namespace

std::string CRawAnswer::Header(const std::string& strName) const {
    // Starting at the first CR LF skips the status line.
    std::size_t nStart = strHead.find("\r\n");
    while (nStart != std::string::npos && nStart + 2 < strHead.size()) {
        nStart += 2;
        const std::size_t nEnd = strHead.find("\r\n", nStart);
        const std::string strLine = strHead.substr(nStart, nEnd - nStart);
        const std::size_t nColon = strLine.find(':');
        // The colon must stand right after a name of this length, so "Location" does not match
        // "Content-Location: x". A line without a colon gives npos, which no name length equals.
        bool bMatch = nColon == strName.size();
        for (std::size_t i = 0; bMatch && i < nColon; ++i) bMatch = Lower(strLine[i]) == Lower(strName[i]);
        if (bMatch) {
            std::size_t nValue = nColon + 1;
            while (nValue < strLine.size() && strLine[nValue] == ' ') ++nValue;
            return strLine.substr(nValue);
        }
        nStart = nEnd;
    }
    return "";
}

bool RawHttpGet(int nPort, const std::string& strTarget, CRawAnswer* pAnswer, const std::string& strHost) {
    const int nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(nPort));
    std::string strAnswer;
    if (::connect(nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string strRequest = "GET " + strTarget + " HTTP/1.1\r\nHost: " + strHost + ":" +
                                       std::to_string(nPort) + "\r\nConnection: close\r\n\r\n";
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would
        // end the test program. After a partial send nothing is read, and the call returns false.
        if (::send(nSocket, strRequest.data(), strRequest.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(strRequest.size())) {
            // The request asks for the connection to be closed, so the end of the stream marks the
            // end of the answer. The wait limit starts anew for each piece; when it runs out, what
            // has arrived is still parsed.
            for (;;) {
                pollfd fd{nSocket, POLLIN, 0};
                if (::poll(&fd, 1, kReadWaitMs) <= 0) break;
                char aBuffer[4096];
                const ssize_t nRead = ::recv(nSocket, aBuffer, sizeof aBuffer, 0);
                if (nRead <= 0) break;
                strAnswer.append(aBuffer, static_cast<std::size_t>(nRead));
            }
        }
    }
    ::close(nSocket);
    const std::size_t nHeadEnd = strAnswer.find("\r\n\r\n");
    // The minor version is matched but not stored: "HTTP/1.1 302 Found" gives 302.
    if (nHeadEnd == std::string::npos || std::sscanf(strAnswer.c_str(), "HTTP/1.%*d %d", &pAnswer->nStatus) != 1)
        return false;
    // Two bytes more keep the last header's CR LF; four skip the blank line as well.
    pAnswer->strHead = strAnswer.substr(0, nHeadEnd + 2);
    pAnswer->strBody = strAnswer.substr(nHeadEnd + 4);
    return true;
}
