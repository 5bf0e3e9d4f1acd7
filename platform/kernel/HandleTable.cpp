// The process-wide handle table and the calls that work on any handle.

#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Handle values start well above small integers that a caller could confuse
// with them, and step by four as the values of the device's own handles do.
constexpr std::uintptr_t s_uFirstHandle = 0x10000;
constexpr std::uintptr_t s_uHandleStep = 4;

struct CHandleTable {
    std::mutex m_mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CKernelObject>> m_Objects;
    std::uintptr_t m_uNext = s_uFirstHandle;
};

CHandleTable& Table() {
    static CHandleTable* s_pTable = new CHandleTable;  // outlives every static destructor
    return *s_pTable;
}

thread_local DWORD s_dwLastError = 0;

} // namespace

DWORD GetLastError() { return s_dwLastError; }

void SetLastError(DWORD dwError) { s_dwLastError = dwError; }

HANDLE InsertKernelObject(std::shared_ptr<CKernelObject> pObject) {
    if (!pObject) return nullptr;
    CHandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.m_mutex);
    std::uintptr_t uHandle = table.m_uNext;
    table.m_uNext += s_uHandleStep;
    table.m_Objects.emplace(uHandle, std::move(pObject));
    return reinterpret_cast<HANDLE>(uHandle);
}

std::shared_ptr<CKernelObject> LookupKernelObject(HANDLE hObject) {
    CHandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.m_mutex);
    auto it = table.m_Objects.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (it == table.m_Objects.end()) return nullptr;
    return it->second;
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<CKernelObject> pObject;  // released after the table's lock
    {
        CHandleTable& table = Table();
        std::lock_guard<std::mutex> guard(table.m_mutex);
        auto it = table.m_Objects.find(reinterpret_cast<std::uintptr_t>(hObject));
        if (it == table.m_Objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        pObject = std::move(it->second);
        table.m_Objects.erase(it);
    }
    return TRUE;
}
