#include "platform/inet/InternetObject.h"

#include "platform/kernel/Kernel.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <new>
#include <unordered_map>

namespace {

// Internet handles take values of their own, far from the kernel's, so that a
// kernel handle given by mistake is refused instead of naming an Internet object.
constexpr std::uintptr_t s_uFirstInternetHandle = 0x40000000;
constexpr std::uintptr_t s_uInternetHandleStep = 4;

struct CInternetTable {
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CInternetObject>> m_Objects;
    std::uintptr_t m_uNext = s_uFirstInternetHandle;
};

CInternetTable& Table() {
    // Network threads may still close handles while static objects are destroyed.
    static CInternetTable* s_pTable = new CInternetTable;
    return *s_pTable;
}

}  // namespace

bool InitInternet() {
    static const bool s_bReady = [] {
        // OpenSSL would clean itself up in an exit handler of its own, which runs
        // before the program's global objects have ended their network threads
        // (it is registered later than they are): a thread still in a request
        // would find the library gone. Nothing of either library is cleaned up,
        // so network threads may run to the very end of the program.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    return s_bReady;
}

CInternetObject::CInternetObject(EInternetKind nKind, std::shared_ptr<CInternetObject> pParent)
    : m_nKind(nKind), m_pParent(std::move(pParent)) {}

bool CInternetObject::IsClosed() const {
    for (const CInternetObject* pObject = this; pObject != nullptr; pObject = pObject->m_pParent.get())
        if (pObject->m_bClosed.load(std::memory_order_acquire)) return true;
    return false;
}

void CInternetObject::Close() {
    m_bClosed.store(true, std::memory_order_release);
    std::vector<std::shared_ptr<CInternetObject>> vChildren;
    {
        std::lock_guard<std::mutex> lock(m_mutexChildren);
        for (const std::weak_ptr<CInternetObject>& pWeak : m_vChildren)
            if (std::shared_ptr<CInternetObject> pChild = pWeak.lock()) vChildren.push_back(std::move(pChild));
        m_vChildren.clear();
    }
    WakeForClose();
    // A child sees its parent closed through IsClosed; it only needs waking.
    for (const std::shared_ptr<CInternetObject>& pChild : vChildren) pChild->Close();
}

void CInternetObject::AddChild(const std::shared_ptr<CInternetObject>& pChild) {
    std::lock_guard<std::mutex> lock(m_mutexChildren);
    // Children that are gone are dropped here, so a long-lived session that makes
    // many requests keeps a short list.
    std::erase_if(m_vChildren, [](const std::weak_ptr<CInternetObject>& pWeak) { return pWeak.expired(); });
    m_vChildren.push_back(pChild);
}

HINTERNET InsertInternetObject(std::shared_ptr<CInternetObject> pObject) {
    if (!pObject) return nullptr;
    CInternetTable& table = Table();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    const std::uintptr_t uHandle = table.m_uNext;
    table.m_uNext += s_uInternetHandleStep;
    table.m_Objects.emplace(uHandle, std::move(pObject));
    return reinterpret_cast<HINTERNET>(uHandle);
}

std::shared_ptr<CInternetObject> LookupInternetObject(HINTERNET hInternet, EInternetKind nKind) {
    std::shared_ptr<CInternetObject> pObject;
    {
        CInternetTable& table = Table();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        auto it = table.m_Objects.find(reinterpret_cast<std::uintptr_t>(hInternet));
        if (it != table.m_Objects.end()) pObject = it->second;
    }
    if (!pObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (pObject->Kind() != nKind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return pObject;
}

std::shared_ptr<CInternetObject> RemoveInternetObject(HINTERNET hInternet) {
    CInternetTable& table = Table();
    std::lock_guard<std::mutex> lock(table.m_mutex);
    auto it = table.m_Objects.find(reinterpret_cast<std::uintptr_t>(hInternet));
    if (it == table.m_Objects.end()) return nullptr;
    std::shared_ptr<CInternetObject> pObject = std::move(it->second);
    table.m_Objects.erase(it);
    return pObject;
}

bool InternetAsciiArgument(LPCWSTR pszText, std::string* pstrOut) {
    std::string strText;
    if (pszText != nullptr)
        for (; *pszText != u'\0'; ++pszText) {
            if (*pszText < 0x20 || *pszText >= 0x7F) return false;
            strText += static_cast<char>(*pszText);
        }
    *pstrOut = std::move(strText);
    return true;
}
