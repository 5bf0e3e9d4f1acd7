// The registry calls, on the registry file below the device root.

#include "platform/registry/Registry.h"

#include "platform/fs/DeviceFs.h"
#include "platform/fs/OutsideFile.h"
#include "platform/registry/RegistryTree.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

using registry_detail::CRegistryTree;
using registry_detail::CRegKey;
using registry_detail::CRegValue;

namespace {

using CKeyPath = std::vector<std::u16string>;

constexpr char16_t s_szRegistryFile[] = u"Windows\\registry.txt";
// The lock needs a file of its own: the registry file is replaced by each change, and a lock on
// the old file would not cover the new one.
constexpr char16_t s_szLockFile[] = u"Windows\\registry.lock";
// A writer holds the lock for one file replacement; a lock held far longer
// belongs to a process that hangs, and the change is refused instead.
constexpr auto s_LockLimit = std::chrono::seconds(10);
constexpr auto s_LockRetry = std::chrono::milliseconds(2);
// Handles run 0x20000, 0x20004, 0x20008 and so on. The counter does not go back when a key is
// closed, so a stale handle is not mistaken for a newer key.
constexpr std::uintptr_t s_uFirstKeyHandle = 0x20000;
constexpr std::uintptr_t s_uKeyHandleStep = 4;

// Ties a fixed handle to the first part of its path. The names must match the roots that
// CRegistryTree creates, or lookups through these handles find nothing.
struct CPredefinedKey {
    HKEY hKey;
    const char16_t* pszRoot;
};
const CPredefinedKey s_PredefinedKeys[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, u"HKEY_USERS"},
};

// Everything of this process: its calls run one at a time, which keeps the
// read-change-write of each call whole; the file lock does the same between
// processes.
struct CRegistryState {
    // Guards the other members. It is held while the callbacks of Read and Change run and is not
    // recursive, so a callback must not call a registry function that takes it again.
    std::mutex m_mutex;
    // Maps a handle to its full path, root name first. No pointer into a tree is kept, because
    // each call builds its own tree and drops it on return.
    std::unordered_map<std::uintptr_t, CKeyPath> m_OpenKeys;
    std::uintptr_t m_uNextHandle = s_uFirstKeyHandle;
    // Hash of the last problem reported; 0 after a load that went well or found no file.
    std::size_t m_uLastReportedDamage = 0;
};

CRegistryState& State() {
    static CRegistryState* s_pState = new CRegistryState;  // outlives every static destructor
    return *s_pState;
}

// Copies the path that a handle stands for, with m_mutex held by the caller. An unknown or closed
// handle gives false and leaves *pPath alone. Whether the key still exists is not looked at here.
bool PathOfHandle(const CRegistryState& state, HKEY hKey, CKeyPath* pPath) {
    for (const CPredefinedKey& key : s_PredefinedKeys) {
        if (key.hKey == hKey) {
            *pPath = {key.pszRoot};
            return true;
        }
    }
    auto it = state.m_OpenKeys.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (it == state.m_OpenKeys.end()) return false;
    *pPath = it->second;
    return true;
}

// Appends the parts of a sub-key path. One trailing backslash is tolerated.
LONG AppendSubKey(LPCWSTR pszSubKey, CKeyPath* pPath) {
    if (pszSubKey == nullptr || *pszSubKey == 0) return ERROR_SUCCESS;
    std::u16string_view path(pszSubKey);
    if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
    // "A\B\" becomes "A\B" and gives the parts "A" and "B". "A\B\\" keeps one backslash, so its
    // last part is empty and the path is refused.
    if (path.back() == u'\\') path.remove_suffix(1);
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = path.find(u'\\', nStart);
        std::u16string_view part = path.substr(nStart, nEnd == std::u16string_view::npos ? path.npos : nEnd - nStart);
        // Tested before IsValidKeyName, which also refuses an empty name, so that this case gets
        // its own error code.
        if (part.empty()) return ERROR_BAD_PATHNAME;
        // The limit counts the whole path, root and handle's key included. On an error *pPath may
        // already hold some new parts, so callers must drop it.
        if (!registry_detail::IsValidKeyName(part) || pPath->size() >= registry_detail::s_nDepthLimit)
            return ERROR_INVALID_PARAMETER;
        pPath->emplace_back(part);
        if (nEnd == std::u16string_view::npos) return ERROR_SUCCESS;
        nStart = nEnd + 1;
    }
}

// Tells the user once for each state of the file why the registry cannot be
// used; a file that loads again clears the memory of it.
void ReportProblem(CRegistryState& state, const std::filesystem::path& file, const std::string& strSignature,
                   const std::string& strProblem) {
    // The signature is the file's text when it does not parse, so an edit that leaves the file
    // broken is reported anew. The other callers pass an empty signature, and the same problem is
    // then told once however the file changes.
    std::size_t uSignature = std::hash<std::string>()(strSignature + '\n' + strProblem);
    if (uSignature == state.m_uLastReportedDamage) return;
    state.m_uLastReportedDamage = uSignature;
    std::fprintf(stderr,
                 "%s: the registry file %s %s. It is left as it is; the registry cannot be used until the file is "
                 "mended or removed.\n",
                 program_invocation_short_name, file.c_str(), strProblem.c_str());
}

// Reads the file into pTree; pText receives the file's bytes ("" when missing).
LONG LoadTree(CRegistryState& state, CRegistryTree* pTree, std::string* pText) {
    // Expects a freshly built tree and m_mutex held. For a missing file the tree is left as its
    // constructor made it, with the bare roots. On an error neither *pTree nor *pText is changed.
    std::filesystem::path file;
    if (!GetRegistryFile(&file)) return ERROR_CANTREAD;
    std::string text;
    const LONG nRead = ReadOutsideFile(file, registry_detail::s_cbFileLimit, &text);
    if (nRead == ERROR_FILE_NOT_FOUND) {
        state.m_uLastReportedDamage = 0;
        pText->clear();
        return ERROR_SUCCESS;
    }
    if (nRead == ERROR_FILE_TOO_LARGE) {
        ReportProblem(state, file, std::string(), "is damaged (larger than a registry file can be)");
        return ERROR_BADDB;
    }
    if (nRead != ERROR_SUCCESS) {
        ReportProblem(state, file, std::string(), std::string("cannot be read (") + DescribeFileError(nRead) + ")");
        return ERROR_CANTREAD;
    }
    std::string strError;
    if (!pTree->Parse(text, &strError)) {
        ReportProblem(state, file, text, "is damaged (" + strError + ")");
        return ERROR_BADDB;
    }
    // Forgetting the old problem here lets the same damage be reported again if it comes back
    // later.
    state.m_uLastReportedDamage = 0;
    *pText = std::move(text);
    return ERROR_SUCCESS;
}

// The serialized text in the form of the file it replaces: with the byte-order
// mark and the CRLF line ends that a Windows editor may have given it.
std::string InStyleOf(const std::string& strOld, std::string strNew) {
    const bool bMark = strOld.starts_with(registry_detail::s_strUtf8Mark);
    // The first line end decides for the whole file: in "moxel registry 1\r\n" the '\n' is at
    // index 17 and the '\r' at 16, so CRLF is used. An empty old text, as for a missing file,
    // gives plain '\n' and no mark.
    const std::size_t nFirstEnd = strOld.find('\n');
    const bool bCrlf = nFirstEnd != std::string::npos && nFirstEnd > 0 && strOld[nFirstEnd - 1] == '\r';
    if (bCrlf) {
        std::string strCrlf;
        // The extra sixteenth is a guess at the number of line ends; the string still grows if
        // there are more.
        strCrlf.reserve(strNew.size() + strNew.size() / 16);
        for (char c : strNew) {
            if (c == '\n') strCrlf += '\r';
            strCrlf += c;
        }
        strNew.swap(strCrlf);
    }
    return bMark ? std::string(registry_detail::s_strUtf8Mark) + strNew : strNew;
}

// An exclusive lock on the lock file, shared with every other process.
class CFileLock {
public:
    CFileLock() = default;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    ~CFileLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }

    // To be called once for each object, since m_fd holds a single descriptor. After a failure the
    // destructor still closes what was opened. False also means that there is no device root.
    bool Acquire() {
        std::filesystem::path lockFile;
        if (!DevicePathToHost(std::u16string_view(s_szLockFile), &lockFile)) return false;
        std::error_code error;
        // The error is not looked at, because the open below fails if the directory is not there.
        std::filesystem::create_directories(lockFile.parent_path(), error);
        // O_CLOEXEC keeps the descriptor, and the lock with it, from passing to a program started
        // by exec in the meantime.
        m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) return false;
        auto deadline = std::chrono::steady_clock::now() + s_LockLimit;
        // LOCK_NB makes the deadline possible, as a blocking flock could wait without end. The
        // deadline is tested after a failed try, so at least one try is made. Errors other than a
        // held lock or a signal end the attempt at once.
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(s_LockRetry);
        }
        return true;
    }

private:
    int m_fd = -1;
};

// Runs a reading call on the registry as it is now.
LONG Read(const std::function<LONG(CRegistryState&, CRegistryTree&)>& read) {
    // Takes no file lock: the file is replaced as a whole, so a reader gets either the old or the
    // new one. The tree dies on return, so the callback must copy out what it needs.
    CRegistryState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    CRegistryTree tree;
    std::string text;
    if (LONG nResult = LoadTree(state, &tree, &text); nResult != ERROR_SUCCESS) return nResult;
    return read(state, tree);
}

// Runs a changing call under the file lock on the newest file, and replaces
// the file when the contents changed.
LONG Change(const std::function<LONG(CRegistryState&, CRegistryTree&)>& change) {
    CRegistryState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    // Must come before LoadTree. If the file were read first, a change made by another process in
    // between would be overwritten. Declared after guard, the file lock is released before the
    // mutex.
    CFileLock lock;
    if (!lock.Acquire()) return ERROR_CANTWRITE;
    CRegistryTree tree;
    std::string text;
    if (LONG nResult = LoadTree(state, &tree, &text); nResult != ERROR_SUCCESS) return nResult;
    // Compared as contents, so that a call that changes nothing keeps the file byte
    // for byte, its comments and line ends included.
    const std::string strBefore = tree.Serialize();
    // An error from the callback drops the tree, so a change that was half made never reaches the
    // file.
    if (LONG nResult = change(state, tree); nResult != ERROR_SUCCESS) return nResult;
    const std::string strAfter = tree.Serialize();
    if (strAfter == strBefore) return ERROR_SUCCESS;
    std::filesystem::path file;
    // The new text comes from the tree alone, so comments and blank lines of the old file are gone
    // after a real change; the byte-order mark and the line-end style are carried over from text.
    if (!GetRegistryFile(&file) || !WriteHostFileAtomically(file, InStyleOf(text, strAfter))) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

// The key that hKey stands for, or the error to return.
LONG FindKey(const CRegistryState& state, const CRegistryTree& tree, HKEY hKey, CRegKey** ppKey) {
    CKeyPath path;
    // The two errors differ: the handle is unknown to this process, or it is open but its path is
    // no longer in the file. The root keys cannot be missing, since each tree starts with them and
    // Remove refuses them.
    if (!PathOfHandle(state, hKey, &path)) return ERROR_INVALID_HANDLE;
    *ppKey = tree.Find(path);
    return *ppKey != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The path of hKey with pszSubKey appended, or the error to return.
LONG FullPath(const CRegistryState& state, HKEY hKey, LPCWSTR pszSubKey, CKeyPath* pPath) {
    // Builds the path without asking the tree, so the result may name a key that does not exist;
    // callers look it up or create it.
    if (!PathOfHandle(state, hKey, pPath)) return ERROR_INVALID_HANDLE;
    return AppendSubKey(pszSubKey, pPath);
}

// Needs m_mutex held. Opening one key twice gives two handles, each to be closed by itself.
HKEY NewHandle(CRegistryState& state, CKeyPath path) {
    std::uintptr_t uHandle = state.m_uNextHandle;
    state.m_uNextHandle += s_uKeyHandleStep;
    state.m_OpenKeys.emplace(uHandle, std::move(path));
    return reinterpret_cast<HKEY>(uHandle);
}

// NULL and "" both become the empty name, under which the default value is stored.
std::u16string_view ValueName(LPCWSTR pszValueName) {
    return pszValueName == nullptr ? std::u16string_view() : std::u16string_view(pszValueName);
}

} // namespace

bool GetRegistryFile(std::filesystem::path* pFile) {
    return DevicePathToHost(std::u16string_view(s_szRegistryFile), pFile);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR pszSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    return Read([&](CRegistryState& state, CRegistryTree& tree) {
        CKeyPath path;
        if (LONG nResult = FullPath(state, hKey, pszSubKey, &path); nResult != ERROR_SUCCESS) return nResult;
        if (tree.Find(path) == nullptr) return ERROR_FILE_NOT_FOUND;
        *phkResult = NewHandle(state, std::move(path));
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR pszSubKey, DWORD /*Reserved*/, LPWSTR /*pszClass*/, DWORD /*dwOptions*/,
                     REGSAM /*samDesired*/, LPSECURITY_ATTRIBUTES /*pSecurityAttributes*/, PHKEY phkResult,
                     LPDWORD pdwDisposition) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    return Change([&](CRegistryState& state, CRegistryTree& tree) {
        CKeyPath path;
        if (LONG nResult = FullPath(state, hKey, pszSubKey, &path); nResult != ERROR_SUCCESS) return nResult;
        CKeyPath base;
        // The result can be ignored, because FullPath has just resolved the same handle.
        PathOfHandle(state, hKey, &base);
        // Create makes every missing part of a path, so without this check a deleted base key
        // would come back through its old handle.
        if (tree.Find(base) == nullptr) return ERROR_KEY_DELETED;
        bool bCreated = false;
        if (tree.Create(path, &bCreated) == nullptr) return ERROR_INVALID_PARAMETER;
        if (pdwDisposition != nullptr) *pdwDisposition = bCreated ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *phkResult = NewHandle(state, std::move(path));
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey) {
    // The predefined keys are not in m_OpenKeys, so closing them succeeds and does nothing. The
    // file is not read here, so handles can be closed even when it is damaged.
    for (const CPredefinedKey& key : s_PredefinedKeys)
        if (key.hKey == hKey) return ERROR_SUCCESS;
    CRegistryState& state = State();
    std::lock_guard<std::mutex> guard(state.m_mutex);
    return state.m_OpenKeys.erase(reinterpret_cast<std::uintptr_t>(hKey)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR pszValueName, LPDWORD pReserved, LPDWORD pdwType, LPBYTE pData,
                      LPDWORD pcbData) {
    if (pReserved != nullptr || (pData != nullptr && pcbData == nullptr)) return ERROR_INVALID_PARAMETER;
    return Read([&](CRegistryState& state, CRegistryTree& tree) {
        CRegKey* pKey = nullptr;
        if (LONG nResult = FindKey(state, tree, hKey, &pKey); nResult != ERROR_SUCCESS) return nResult;
        const CRegValue* pValue = pKey->FindValue(ValueName(pszValueName));
        if (pValue == nullptr) return ERROR_FILE_NOT_FOUND;
        if (pdwType != nullptr) *pdwType = pValue->m_dwType;
        if (pcbData == nullptr) return ERROR_SUCCESS;
        DWORD cbValue = static_cast<DWORD>(pValue->m_vData.size());
        // Saved before *pcbData is overwritten with the real size. For a DWORD value and a buffer
        // of 2 bytes, cbBuffer is 2, *pcbData becomes 4, and the call ends with ERROR_MORE_DATA.
        DWORD cbBuffer = *pcbData;
        *pcbData = cbValue;
        if (pData == nullptr) return ERROR_SUCCESS;
        if (cbBuffer < cbValue) return ERROR_MORE_DATA;
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (cbValue > 0) std::memcpy(pData, pValue->m_vData.data(), cbValue);
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR pszValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* pData,
                    DWORD cbData) {
    std::u16string_view name = ValueName(pszValueName);
    if ((pData == nullptr && cbData > 0) || cbData > registry_detail::s_cbValueLimit ||
        name.size() > registry_detail::s_nValueNameLimit)
        return ERROR_INVALID_PARAMETER;
    // Copied before any lock is taken. pData NULL with cbData 0 gives an empty value.
    std::vector<BYTE> vData(pData, pData + cbData);
    return Change([&](CRegistryState& state, CRegistryTree& tree) {
        CRegKey* pKey = nullptr;
        if (LONG nResult = FindKey(state, tree, hKey, &pKey); nResult != ERROR_SUCCESS) return nResult;
        CRegValue* pValue = pKey->FindValue(name);
        // An existing value keeps its place and the spelling of its name; only type and data
        // change. The pointer is taken after push_back, which may move the elements.
        if (pValue == nullptr) {
            pKey->m_vValues.push_back(CRegValue{std::u16string(name), 0, {}});
            pValue = &pKey->m_vValues.back();
        }
        pValue->m_dwType = dwType;
        pValue->m_vData = std::move(vData);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR pszValueName) {
    return Change([&](CRegistryState& state, CRegistryTree& tree) {
        CRegKey* pKey = nullptr;
        if (LONG nResult = FindKey(state, tree, hKey, &pKey); nResult != ERROR_SUCCESS) return nResult;
        CRegValue* pValue = pKey->FindValue(ValueName(pszValueName));
        if (pValue == nullptr) return ERROR_FILE_NOT_FOUND;
        // pValue points into the vector's own storage, so the difference is its index: for the
        // third value it is 2.
        pKey->m_vValues.erase(pKey->m_vValues.begin() + (pValue - pKey->m_vValues.data()));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeW(HKEY hKey, LPCWSTR pszSubKey) {
    return Change([&](CRegistryState& state, CRegistryTree& tree) {
        CKeyPath path;
        if (LONG nResult = FullPath(state, hKey, pszSubKey, &path); nResult != ERROR_SUCCESS) return nResult;
        CRegKey* pKey = tree.Find(path);
        if (pKey == nullptr) return ERROR_FILE_NOT_FOUND;
        // Emptied in place because the handle's own key must stay. This also works for a root key,
        // which Remove would refuse.
        if (pszSubKey == nullptr || *pszSubKey == 0) {
            pKey->m_vValues.clear();
            pKey->m_vSubKeys.clear();
            return ERROR_SUCCESS;
        }
        // A sub-key was given, so the path has at least the root and one more part, as Remove
        // requires.
        return tree.Remove(path) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey) {
    if (pszSubKey == nullptr || *pszSubKey == 0) return ERROR_INVALID_PARAMETER;
    return Change([&](CRegistryState& state, CRegistryTree& tree) {
        CKeyPath path;
        if (LONG nResult = FullPath(state, hKey, pszSubKey, &path); nResult != ERROR_SUCCESS) return nResult;
        CRegKey* pKey = tree.Find(path);
        if (pKey == nullptr) return ERROR_FILE_NOT_FOUND;
        // Checked here because Remove itself would take the whole subtree along.
        if (!pKey->m_vSubKeys.empty()) return ERROR_ACCESS_DENIED;
        return tree.Remove(path) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR pszName, LPDWORD pcchName, LPDWORD pReserved, LPWSTR pszClass,
                   LPDWORD pcchClass, FILETIME* pftLastWriteTime) {
    if (pszName == nullptr || pcchName == nullptr || pReserved != nullptr) return ERROR_INVALID_PARAMETER;
    return Read([&](CRegistryState& state, CRegistryTree& tree) {
        CRegKey* pKey = nullptr;
        if (LONG nResult = FindKey(state, tree, hKey, &pKey); nResult != ERROR_SUCCESS) return nResult;
        // The index counts in the file as it is now. After the sub-key at 0 is deleted, the former
        // number 1 is found at 0, so a loop that deletes as it goes must not advance.
        if (dwIndex >= pKey->m_vSubKeys.size()) return ERROR_NO_MORE_ITEMS;
        const std::u16string& strName = pKey->m_vSubKeys[dwIndex]->m_strName;
        // Equal is already too small, because of the terminator: "Run" needs 4 characters. With 3
        // the caller gets ERROR_MORE_DATA and the length 3, and has to add one for the next try.
        if (*pcchName <= strName.size()) {
            *pcchName = static_cast<DWORD>(strName.size());
            return ERROR_MORE_DATA;
        }
        std::memcpy(pszName, strName.c_str(), (strName.size() + 1) * sizeof(char16_t));
        *pcchName = static_cast<DWORD>(strName.size());
        // Must run before the next line, which sets the size tested here to 0.
        if (pszClass != nullptr && pcchClass != nullptr && *pcchClass > 0) *pszClass = 0;
        if (pcchClass != nullptr) *pcchClass = 0;
        if (pftLastWriteTime != nullptr) *pftLastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}
