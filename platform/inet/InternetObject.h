#pragma once
// The objects behind Internet handles, and the table that hands them out.
//
// Each object holds its parent (a request its connection, a connection its
// session), so a child lives on whatever order the handles are closed in. A
// parent knows its children only weakly, to stop their work when it is closed.
// The table owns one reference per open handle; a call in progress holds its own,
// so closing a handle during a call ends the handle but not the object the call
// is using.

#include "platform/inet/Inet.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class EInternetKind { Session, Connection, Request };

class CInternetObject {
public:
    CInternetObject(EInternetKind nKind, std::shared_ptr<CInternetObject> pParent);
    virtual ~CInternetObject() = default;
    CInternetObject(const CInternetObject&) = delete;
    CInternetObject& operator=(const CInternetObject&) = delete;

    EInternetKind Kind() const { return m_nKind; }
    const std::shared_ptr<CInternetObject>& Parent() const { return m_pParent; }

    // True once this handle, or one it was made from, has been closed.
    bool IsClosed() const;
    // Marks this object and everything made from it closed, and wakes the work
    // in progress under it. Safe from any thread.
    void Close();
    // Registers an object made from this one, so that closing this one stops it.
    void AddChild(const std::shared_ptr<CInternetObject>& pChild);

protected:
    // Wakes a call in progress on this object; called from the closing thread.
    virtual void WakeForClose() {}

private:
    const EInternetKind m_nKind;
    const std::shared_ptr<CInternetObject> m_pParent;
    std::atomic<bool> m_bClosed{false};
    std::mutex m_mutexChildren;
    std::vector<std::weak_ptr<CInternetObject>> m_vChildren;
};

class CInternetSession final : public CInternetObject {
public:
    CInternetSession() : CInternetObject(EInternetKind::Session, nullptr) {}

    std::string m_strAgent;
    DWORD m_dwAccessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string m_strProxy;   // INTERNET_OPEN_TYPE_PROXY only
    std::string m_strBypass;  // comma-separated host names
};

class CInternetConnection final : public CInternetObject {
public:
    explicit CInternetConnection(std::shared_ptr<CInternetObject> pSession)
        : CInternetObject(EInternetKind::Connection, std::move(pSession)) {}

    const CInternetSession& Session() const { return static_cast<const CInternetSession&>(*Parent()); }

    std::string m_strHost;  // as it goes into an address: IPv6 literals keep their brackets
    INTERNET_PORT m_nPort = INTERNET_INVALID_PORT_NUMBER;
    std::string m_strUser;
    std::string m_strPassword;
};

// Makes libcurl and its TLS library ready, once per process; false when they
// cannot be. The first session does it, so on a first run the log's
// construction does it on the main thread before any network thread runs.
bool InitInternet();

// Puts an object into the table; null when there is no memory for it.
HINTERNET InsertInternetObject(std::shared_ptr<CInternetObject> pObject);
// The object of an open handle of the given kind. Null otherwise, with
// ERROR_INVALID_HANDLE or ERROR_INTERNET_INCORRECT_HANDLE_TYPE as the last error.
std::shared_ptr<CInternetObject> LookupInternetObject(HINTERNET hInternet, EInternetKind nKind);
// Takes an open handle out of the table; null for one that is not open.
std::shared_ptr<CInternetObject> RemoveInternetObject(HINTERNET hInternet);

// The narrow form of a wide argument: ASCII only, no control characters. False
// for anything else, so no text reaches an address or a header unchecked.
bool InternetAsciiArgument(LPCWSTR pszText, std::string* pstrOut);
