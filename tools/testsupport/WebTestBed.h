#pragma once
// What a test of the scanner's web side needs, set up for the test's process
// and every program it starts: a product server on a free loopback port
// (MOXEL_SERVER; MOXEL_RESOLVER is the same server under the name "localhost",
// so the resolver is not taken for the product server), stand-ins for the
// desktop's default handler ("xdg-open", first on PATH) and for the built-in
// browser (MOXEL_BROWSER), and no proxy in the way. The destructor undoes the
// settings.

#include "tools/server/ProductServer.h"
#include "tools/testsupport/RawHttp.h"
#include "tools/testsupport/RecordingBrowser.h"

#include <filesystem>
#include <string>

class CWebTestBed {
public:
    // Browsers are written into folder; Started() tells whether the server runs.
    explicit CWebTestBed(const std::filesystem::path& folder);
    ~CWebTestBed();
    CWebTestBed(const CWebTestBed&) = delete;
    CWebTestBed& operator=(const CWebTestBed&) = delete;

    bool Started() const { return m_server.Port() != 0; }
    // "127.0.0.1:port", the product server's host as the scanner sees it.
    std::string Host() const { return m_server.HostPort(); }
    // The address that the nth start (from 1) of browser was given, after
    // waiting for it; empty when it never came.
    static std::string Opened(const CRecordingBrowser& browser, std::size_t nStart);
    // One step of following an address on the product server, as a browser
    // takes it; false for an address elsewhere or no answer.
    bool Follow(const std::string& strAddress, CRawAnswer* pAnswer) const;

    CProductServer m_server;
    const std::filesystem::path m_bin;
    CRecordingBrowser m_desktop;
    CRecordingBrowser m_builtIn;

private:
    std::string m_strPath;
};
