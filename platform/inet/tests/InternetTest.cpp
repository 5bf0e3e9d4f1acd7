/*
 * Runs the Internet calls against real servers on loopback, from opening a session to reading the
 * last byte. Ordinary answers come from the product server that the fixture starts for each test,
 * while broken, silent or very long ones come from a small scripted peer. A shared helper makes
 * the whole round trip and returns status, body and error together; tests that care about handles
 * or the order of calls make the calls themselves. Several tests also count the requests a server
 * saw, to prove that a refused or cancelled call sent nothing.
 */
#include "platform/inet/Inet.h"

#include "platform/kernel/Kernel.h"
#include "tools/server/ProductServer.h"
#include "tools/testsupport/LoopbackServer.h"
#include "tools/testsupport/Poll.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

constexpr char16_t kAgent[] = u"Moxel Scanner";

// Closes a handle at the end of a scope.
class CHandle {
public:
    // Takes ownership of the handle; null is allowed and stands for a call that failed.
    explicit CHandle(HINTERNET h = nullptr) : m_h(h) {}
    ~CHandle() { Reset(); }
    CHandle(const CHandle&) = delete;
    // Copying is ruled out because two owners would both close the same handle.
    CHandle& operator=(const CHandle&) = delete;
    HINTERNET Get() const { return m_h; }
    // Closes the old handle before taking the new one. Calling it without an argument closes early
    // and leaves the destructor nothing to do.
    void Reset(HINTERNET h = nullptr) {
        if (m_h != nullptr) InternetCloseHandle(m_h);
        m_h = h;
    }

private:
    HINTERNET m_h;
};

// When bSent is false, dwError is the error of the send and the other fields keep their defaults.
// When it is true, dwError is the error that ended the reading, or 0 if the answer came to its
// end.
struct CAnswer {
    bool bSent = false;
    DWORD dwError = 0;
    DWORD dwStatus = 0;
    std::string strBody;
};

// The whole round trip as the program makes it, reading the answer in pieces
// of nPiece bytes.
CAnswer Fetch(INTERNET_PORT nPort, const std::u16string& strPath, DWORD dwFlags = 0,
              DWORD dwAccess = INTERNET_OPEN_TYPE_PRECONFIG, const std::u16string& strHost = u"127.0.0.1",
              DWORD nPiece = 1000) {
    CAnswer answer;
    // The three handles close in reverse order of declaration: request, connection, session.
    CHandle hInternet(InternetOpenW(kAgent, dwAccess, nullptr, nullptr, 0));
    CHandle hConnect(InternetConnectW(hInternet.Get(), strHost.c_str(), nPort, u"", u"", INTERNET_SERVICE_HTTP, 0, 0));
    CHandle hRequest(HttpOpenRequestW(hConnect.Get(), nullptr, strPath.c_str(), nullptr, nullptr, nullptr,
                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | dwFlags, 0));
    // One check covers all three opening calls, because a null session or connection handle makes
    // the next call fail too.
    EXPECT_NE(hRequest.Get(), nullptr);
    answer.bSent = HttpSendRequestW(hRequest.Get(), nullptr, 0, nullptr, 0) != FALSE;
    if (!answer.bSent) {
        // The error is read at once, before the closing of the handles or another call can replace
        // it.
        answer.dwError = GetLastError();
        return answer;
    }
    DWORD dwLength = sizeof answer.dwStatus;
    EXPECT_TRUE(HttpQueryInfoW(hRequest.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &answer.dwStatus,
                               &dwLength, nullptr));
    std::string strPiece(nPiece, '\0');
    for (;;) {
        DWORD dwRead = 0;
        // A failed read keeps the bytes gathered so far, so a test can check both the partial body
        // and the error that cut it off.
        if (!InternetReadFile(hRequest.Get(), strPiece.data(), nPiece, &dwRead)) {
            answer.dwError = GetLastError();
            break;
        }
        // A read that succeeds with zero bytes marks the end of the answer.
        if (dwRead == 0) break;
        // The last piece is usually shorter than the buffer, so just the bytes reported are
        // appended.
        answer.strBody.append(strPiece, 0, dwRead);
    }
    return answer;
}

// Builds a complete answer whose Content-Length fits the body, for example 14 for "from the
// proxy". A head passed in must end with its own line break, as the headers follow it directly.
std::string HttpAnswer(const std::string& strBody, const std::string& strHead = "HTTP/1.1 200 OK\r\n") {
    return strHead + "Content-Length: " + std::to_string(strBody.size()) + "\r\nConnection: close\r\n\r\n" + strBody;
}

// Gives each test a fresh product server, so request counts and log records start from nothing.
class InternetTest : public ::testing::Test {
protected:
    // HTTP_PROXY in capitals is not in the list because libcurl does not read it. If the server
    // does not start, the assertion keeps the test body from running.
    void SetUp() override {
        // The tests speak to loopback; a proxy of the machine they run on must
        // not come between, except where a test sets one itself.
        for (const char* pszName : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY", "no_proxy",
                                    "NO_PROXY"})
            ::unsetenv(pszName);
        ASSERT_TRUE(m_server.Start());
    }
    // Clearing http_proxy here and not in the test that sets it means it is removed even when an
    // assertion ends that test early.
    void TearDown() override {
        ::unsetenv("http_proxy");
        m_server.Stop();
    }
    INTERNET_PORT Port() const { return static_cast<INTERNET_PORT>(m_server.Port()); }

    CProductServer m_server;
};

TEST_F(InternetTest, RoundTripsWithTheProductServer) {
    // The text set here is what the server hands out under /download/winmobile.txt, the first case
    // below.
    m_server.SetUpdateText("1.4.264 x.cab");
    // An empty pszBodyStart matches whatever body arrives, so the 404 and 302 cases check the
    // status alone.
    struct Case {
        const char16_t* pszPath;
        DWORD dwFlags;
        DWORD dwStatus;
        const char* pszBodyStart;
    } cases[] = {
        {u"/download/winmobile.txt", 0, 200, "1.4.264 x.cab"},
        {u"/download/nothing.cab", 0, 404, ""},
        // Redirects are followed unless the request says otherwise.
        {u"/dynamic/get.php?id=help", 0, 200, "<!DOCTYPE html>"},
        {u"/dynamic/get.php?id=help", INTERNET_FLAG_NO_AUTO_REDIRECT, 302, ""},
        {u"/log/add/7/Tag/?data=a%20b", 0, 200, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszPath, c.pszPath + std::char_traits<char16_t>::length(c.pszPath)));
        // Pieces of one byte and of more than the whole answer read the same.
        for (DWORD nPiece : {1u, 100000u}) {
            CAnswer answer = Fetch(Port(), c.pszPath, c.dwFlags, INTERNET_OPEN_TYPE_PRECONFIG, u"127.0.0.1", nPiece);
            ASSERT_TRUE(answer.bSent) << answer.dwError;
            EXPECT_EQ(answer.dwStatus, c.dwStatus);
            EXPECT_EQ(answer.dwError, 0u);
            // rfind with position 0 can match at the very start or not at all, so this asks
            // whether the body begins with the expected text.
            EXPECT_EQ(answer.strBody.rfind(c.pszBodyStart, 0), 0u) << answer.strBody;
        }
    }
    // The user agent and the path reach the server as they were given.
    ASSERT_EQ(m_server.LogRecords().size(), 2u);
    // The log address is fetched once per piece size, which makes the two records counted above.
    // The "%20" must arrive undecoded, as the path is passed on as it was given.
    EXPECT_EQ(m_server.LogRecords()[0].m_strTarget, "/log/add/7/Tag/?data=a%20b");
    EXPECT_EQ(m_server.LogRecords()[0].m_strUserAgent, "Moxel Scanner");
}

// Follows one request through its states: not sent, sent with data waiting, and read to the end.
TEST_F(InternetTest, QueryDataAvailableReportsWhatCanBeReadAtOnce) {
    m_server.SetUpdateText("1.4.264 x.cab");
    CHandle hInternet(InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    CHandle hConnect(InternetConnectW(hInternet.Get(), u"127.0.0.1", Port(), u"", u"", INTERNET_SERVICE_HTTP, 0, 0));
    CHandle hRequest(HttpOpenRequestW(hConnect.Get(), nullptr, u"/download/winmobile.txt", nullptr, nullptr, nullptr,
                                      INTERNET_FLAG_RELOAD, 0));
    DWORD dwAvailable = 0;
    // Nothing can be read before the request is sent.
    EXPECT_FALSE(InternetQueryDataAvailable(hRequest.Get(), &dwAvailable, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    ASSERT_TRUE(HttpSendRequestW(hRequest.Get(), nullptr, 0, nullptr, 0));
    // A request can be sent once; a second send on the same handle fails and leaves the waiting
    // answer readable.
    EXPECT_FALSE(HttpSendRequestW(hRequest.Get(), nullptr, 0, nullptr, 0));
    ASSERT_TRUE(InternetQueryDataAvailable(hRequest.Get(), &dwAvailable, 0, 0));
    // "1.4.264 x.cab" is 13 bytes long, so the whole body is reported as ready.
    EXPECT_EQ(dwAvailable, 13u);
    char aText[32] = {};
    DWORD dwRead = 0;
    ASSERT_TRUE(InternetReadFile(hRequest.Get(), aText, dwAvailable, &dwRead));
    EXPECT_EQ(std::string(aText, dwRead), "1.4.264 x.cab");
    ASSERT_TRUE(InternetQueryDataAvailable(hRequest.Get(), &dwAvailable, 0, 0));
    // At the end of the answer the call still succeeds, and zero bytes available is the sign that
    // nothing more will come.
    EXPECT_EQ(dwAvailable, 0u);
    EXPECT_TRUE(InternetReadFile(hRequest.Get(), aText, sizeof aText, &dwRead));
    EXPECT_EQ(dwRead, 0u);
    // The status as text: the length comes back without the terminator.
    char16_t szStatus[8] = {};
    DWORD dwLength = sizeof szStatus;
    ASSERT_TRUE(HttpQueryInfoW(hRequest.Get(), HTTP_QUERY_STATUS_CODE, szStatus, &dwLength, nullptr));
    EXPECT_EQ(std::u16string(szStatus), u"200");
    // Three characters of two bytes each make 6. The buffer had to hold 8, since the terminator is
    // written but not counted.
    EXPECT_EQ(dwLength, 6u);
}

// Each refusal is checked together with its error code, and at the end the server must not have
// seen a single request.
TEST_F(InternetTest, ArgumentsThatCouldReshapeTheRequestAreRefused) {
    CHandle hInternet(InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    ASSERT_NE(hInternet.Get(), nullptr);
    // "host:80" is refused because its colon marks it as an IPv6 address, in which "h" is no valid
    // character. The last name contains a Cyrillic letter and already fails the ASCII check.
    struct HostCase {
        const char16_t* pszHost;
        bool bTaken;
    } hosts[] = {
        {u"moxel.example", true}, {u"127.0.0.1", true}, {u"[::1]", true}, {u"::1", true},
        {u"a/b", false},          {u"user@evil", false}, {u"a b", false}, {u"host:80", false},
        {u"", false},             {u"h\u0440st", false},
    };
    for (const HostCase& c : hosts) {
        SCOPED_TRACE(c.bTaken);
        // Connecting resolves nothing yet, so a name that does not exist can be accepted here
        // without a network.
        CHandle hConnect(InternetConnectW(hInternet.Get(), c.pszHost, 80, u"", u"", INTERNET_SERVICE_HTTP, 0, 0));
        EXPECT_EQ(hConnect.Get() != nullptr, c.bTaken);
        if (!c.bTaken) {
            EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
        }
    }
    CHandle hConnect(InternetConnectW(hInternet.Get(), u"127.0.0.1", Port(), u"", u"", INTERNET_SERVICE_HTTP, 0, 0));
    // The first two paths lack the leading "/". The line break and the Cyrillic letter fail the
    // ASCII check, the blank and the "#" the path check, and all of them end in the same error.
    for (const char16_t* pszPath : {u"", u"download", u"/a b", u"/a\r\nX-Injected: 1", u"/a#b", u"/\u0444"}) {
        EXPECT_EQ(HttpOpenRequestW(hConnect.Get(), nullptr, pszPath, nullptr, nullptr, nullptr, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    }
    CHandle hRequest(HttpOpenRequestW(hConnect.Get(), nullptr, u"/m/help", nullptr, nullptr, nullptr, 0, 0));
    // The length -1 says the text is terminated. Both lines are plain ASCII, so HttpSendRequestW
    // passes them on and the refusal of the line without a colon comes from the request's Send.
    EXPECT_FALSE(HttpSendRequestW(hRequest.Get(), u"X-A: 1\r\nbroken line", static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

TEST_F(InternetTest, HandlesAreCheckedAndNeverReused) {
    HINTERNET hInternet = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(hInternet, nullptr);
    // A session is no connection, and a kernel handle is no Internet handle.
    EXPECT_EQ(HttpOpenRequestW(hInternet, nullptr, u"/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    // Internet handles are numbered from a range of their own, so a real event handle is not found
    // in their table, and the event can still be closed normally afterwards.
    HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_FALSE(InternetCloseHandle(hEvent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(hEvent);
    EXPECT_TRUE(InternetCloseHandle(hInternet));
    // The first close took the entry out of the table, so the second finds nothing.
    EXPECT_FALSE(InternetCloseHandle(hInternet));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    HINTERNET hNext = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Handle values count upwards and a closed one is not given out again. A stale handle
    // therefore cannot come to mean the new session.
    EXPECT_NE(hNext, hInternet);
    // The old value is still refused while the new session is open.
    EXPECT_EQ(InternetConnectW(hInternet, u"127.0.0.1", 80, u"", u"", INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    InternetCloseHandle(hNext);
    // 7 is none of the three access types that InternetOpenW accepts.
    EXPECT_EQ(InternetOpenW(kAgent, 7, nullptr, nullptr, 0), nullptr);
}

// Raw handles are used here because the test closes them in the order opposite to the one CHandle
// would give.
TEST_F(InternetTest, ParentsClosedFirstStillLeaveTheRequestUsableToClose) {
    HINTERNET hInternet = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET hConnect = InternetConnectW(hInternet, u"127.0.0.1", Port(), u"", u"", INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET hRequest = HttpOpenRequestW(hConnect, nullptr, u"/m/help", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(hRequest, nullptr);
    EXPECT_TRUE(InternetCloseHandle(hInternet));
    EXPECT_TRUE(InternetCloseHandle(hConnect));
    // Closing the parents stopped the request before it went out.
    EXPECT_FALSE(HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0));
    // The request's own handle is still in the table, so the lookup succeeds. The closed parents
    // are what stop the call, which is why the error is a cancellation and not an invalid handle.
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    // Closing a parent does not take its children's handles out of the table, so the request still
    // has to be closed by itself.
    EXPECT_TRUE(InternetCloseHandle(hRequest));
    EXPECT_EQ(m_server.Requests().size(), 0u);
}

TEST_F(InternetTest, FailuresOfThePeerEndTheRequest) {
    // A case fails either in the send or in the reading. With dwSendError set, reading is not
    // reached and dwReadError stays 0.
    struct Case {
        const char* pszName;
        std::string strAnswer;  // empty: hold the connection without a word
        DWORD dwSendError;      // 0: the send succeeds
        DWORD dwReadError;      // the error that ends reading, 0 for none
        std::string strBody;
    } cases[] = {
        {"never answers", "", ERROR_INTERNET_TIMEOUT, 0, ""},
        {"no HTTP at all", "garbage\r\n\r\n", ERROR_HTTP_INVALID_SERVER_RESPONSE, 0, ""},
        {"closes at once", "\x01", ERROR_HTTP_INVALID_SERVER_RESPONSE, 0, ""},
        {"answer cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", 0,
         ERROR_INTERNET_CONNECTION_ABORTED, "0123456789"},
        {"head without end", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", ERROR_INTERNET_CONNECTION_ABORTED, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Returning false makes the peer keep the connection open without answering, which is what
        // the case with an empty answer needs. The peer refers to the current case and ends with
        // the loop pass, before that case goes out of reach.
        CLoopbackServer peer([&c](const std::string&, std::string* pstrAnswer) {
            *pstrAnswer = c.strAnswer;
            return !c.strAnswer.empty();
        });
        ASSERT_NE(peer.Port(), 0);
        CAnswer answer = Fetch(static_cast<INTERNET_PORT>(peer.Port()), u"/download/winmobile.txt");
        EXPECT_EQ(answer.bSent, c.dwSendError == 0);
        // Fetch stores either error in the same field, so the expected value depends on whether
        // the send succeeded.
        EXPECT_EQ(answer.dwError, answer.bSent ? c.dwReadError : c.dwSendError);
        // In the answer cut short, 10 of the promised 100 bytes arrive. They must still be
        // delivered before the read fails.
        EXPECT_EQ(answer.strBody, c.strBody);
        if (c.strAnswer.empty()) {
            // The request was given up, not left running.
            EXPECT_TRUE(PollUntil([&] { return peer.AbandonedByClient() == 1; }));
        }
    }
}

TEST_F(InternetTest, NothingListeningIsACannotConnect) {
    // Declared outside the block so that the number outlives the peer, whose end frees the port.
    INTERNET_PORT nPort = 0;
    {
        // A port that was free a moment ago, and is again.
        CLoopbackServer peer([](const std::string&, std::string*) { return false; });
        nPort = static_cast<INTERNET_PORT>(peer.Port());
    }
    CAnswer answer = Fetch(nPort, u"/");
    EXPECT_FALSE(answer.bSent);
    // A refused connection has an error of its own, distinct from a timeout and from a bad answer.
    EXPECT_EQ(answer.dwError, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(InternetTest, ClosingAHandleStopsARequestOnAnotherThread) {
    // This peer never answers, so the send stays blocked until something ends it from outside.
    CLoopbackServer peer([](const std::string&, std::string*) { return false; });
    HINTERNET hInternet = InternetOpenW(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET hConnect = InternetConnectW(hInternet, u"127.0.0.1", static_cast<INTERNET_PORT>(peer.Port()), u"", u"",
                                          INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET hRequest = HttpOpenRequestW(hConnect, nullptr, u"/", nullptr, nullptr, nullptr, 0, 0);
    // The async policy forces a second thread; a deferred task would not start until its result
    // was asked for. The error is read inside the task, on the thread where the send failed, and 0
    // stands for a send that succeeded.
    std::future<DWORD> sent = std::async(std::launch::async, [hRequest] {
        return HttpSendRequestW(hRequest, nullptr, 0, nullptr, 0) ? 0 : GetLastError();
    });
    // Waiting for the connection makes sure the close below meets a request in progress and not
    // one that has yet to start.
    ASSERT_TRUE(PollUntil([&] { return peer.Connections() == 1; }));
    // Closing the session reaches the request made from it: cancelled, not timed out.
    EXPECT_TRUE(InternetCloseHandle(hInternet));
    ASSERT_EQ(sent.wait_for(std::chrono::milliseconds(s_nPollLimitMilliseconds)), std::future_status::ready);
    // The session is two levels above the request: closing it closes the connection object, which
    // in turn closes and wakes the request.
    EXPECT_EQ(sent.get(), ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(PollUntil([&] { return peer.AbandonedByClient() == 1; }));
    // Both handles are still in the table after the session's close, so each of these calls
    // succeeds.
    EXPECT_TRUE(InternetCloseHandle(hRequest));
    EXPECT_TRUE(InternetCloseHandle(hConnect));
}

TEST_F(InternetTest, LongAnswersArriveWholeThroughTheBoundedBuffer) {
    std::string strBody;
    // The body is the text "0,1,2," and so on. As the numbers keep growing, a block that is lost,
    // repeated or out of place changes the text. Five times the buffer size means the answer
    // cannot be held at once and must be read while it arrives.
    for (int i = 0; strBody.size() < 5 * kAnswerBufferBytes; ++i) strBody += std::to_string(i) + ",";
    CLoopbackServer peer([&](const std::string&, std::string* pstrAnswer) {
        *pstrAnswer = HttpAnswer(strBody);
        return true;
    });
    // One piece size is far below the buffer and the other three times its size, so reads both
    // split a filled buffer and ask for more than it can hold.
    for (DWORD nPiece : {7u, 3 * kAnswerBufferBytes}) {
        CAnswer answer = Fetch(static_cast<INTERNET_PORT>(peer.Port()), u"/big", 0, INTERNET_OPEN_TYPE_PRECONFIG,
                               u"127.0.0.1", nPiece);
        ASSERT_TRUE(answer.bSent);
        EXPECT_EQ(answer.strBody.size(), strBody.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both long bodies; the size
        // check above gives the readable hint.
        EXPECT_TRUE(answer.strBody == strBody);
    }
}

TEST_F(InternetTest, TheEnvironmentsProxyAppliesUnlessTheSessionIsDirect) {
    // The proxy answers by itself and forwards nothing, so the body alone shows which way a
    // request went.
    CLoopbackServer proxy([](const std::string&, std::string* pstrAnswer) {
        *pstrAnswer = HttpAnswer("from the proxy");
        return true;
    });
    ::setenv("http_proxy", ("http://" + proxy.HostPort()).c_str(), 1);
    m_server.SetUpdateText("1.4.263 x.cab");
    const std::u16string strHost = u"127.0.0.1";
    CAnswer viaProxy = Fetch(Port(), u"/download/winmobile.txt", 0, INTERNET_OPEN_TYPE_PRECONFIG, strHost);
    EXPECT_EQ(viaProxy.strBody, "from the proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // A proxy is sent the full address in the request line, not just the path. The port in it is
    // the product server's, the target the client asked for.
    const std::string strExpected = "GET http://127.0.0.1:" + std::to_string(Port()) + "/download/winmobile.txt ";
    EXPECT_EQ(proxy.Requests()[0].rfind(strExpected, 0), 0u) << proxy.Requests()[0];
    // Without this header a caching proxy could answer with a stored copy.
    EXPECT_NE(proxy.Requests()[0].find("Cache-Control: no-cache"), std::string::npos);

    CAnswer direct = Fetch(Port(), u"/download/winmobile.txt", 0, INTERNET_OPEN_TYPE_DIRECT, strHost);
    EXPECT_EQ(direct.strBody, "1.4.263 x.cab");
    // http_proxy is still set at this point, so an unchanged count shows that the direct session
    // ignored it.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

}  // namespace
