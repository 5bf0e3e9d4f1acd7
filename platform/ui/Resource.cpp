/*
 * Keeps a process-wide table of resources keyed by module, type and number, and serves lookups
 * from it. Registration stores only a pointer to the caller's data; finding yields the address of
 * the table entry as the handle, and loading turns that handle back into the data pointer. Strings
 * are copied out, while bitmaps and icons are drawn by their template's function into a pixel
 * buffer that becomes a bitmap object. One mutex guards both the entries and the bitmap cache.
 */
#include "platform/ui/Resource.h"

#include "platform/ui/GdiInternal.h"

#include <map>
#include <mutex>
#include <tuple>

namespace {

struct CResourceEntry {
    const void* m_pData;
    unsigned m_nType;
    unsigned m_nId;
};

struct CResourceTable {
    std::mutex m_mutex;
    std::map<std::tuple<std::uintptr_t, unsigned, unsigned>, CResourceEntry> m_mapEntries;
    std::map<std::tuple<std::uintptr_t, unsigned, unsigned>, HBITMAP> m_mapBitmaps;
};

// Built on first use, so resources can be registered even while other files' static objects are
// being initialised.
CResourceTable& Table() {
    static CResourceTable s_Table;
    return s_Table;
}

unsigned IntOf(LPCWSTR p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFF); }

std::uintptr_t ModuleKey(HMODULE h) { return reinterpret_cast<std::uintptr_t>(h); }

// The pointer stays good after the lock is released: map nodes do not move when others are
// inserted, and no entry is erased.
const CResourceEntry* Find(HMODULE hModule, unsigned nType, unsigned nId) {
    CResourceTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    auto it = t.m_mapEntries.find({ModuleKey(hModule), nType, nId});
    return it == t.m_mapEntries.end() ? nullptr : &it->second;
}

}  // namespace

void RegisterResource(HINSTANCE hModule, LPCWSTR pszType, unsigned nId, const void* pData) {
    if (!IS_INTRESOURCE(pszType) || !pData) return;
    CResourceTable& t = Table();
    std::lock_guard lock(t.m_mutex);
    unsigned nType = IntOf(pszType);
    // Registering the same key again overwrites the entry in place, so handles already given out
    // see the new data. Only the low 16 bits of the number count: 0x10005 is stored as 5.
    t.m_mapEntries[{ModuleKey(hModule), nType, nId & 0xFFFF}] = CResourceEntry{pData, nType, nId & 0xFFFF};
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR pszName, LPCWSTR pszType) {
    // Only numbered resources exist in this program.
    if (!IS_INTRESOURCE(pszName) || !IS_INTRESOURCE(pszType)) return nullptr;
    const CResourceEntry* p = Find(hModule, IntOf(pszType), IntOf(pszName));
    return reinterpret_cast<HRSRC>(const_cast<CResourceEntry*>(p));
}

HGLOBAL LoadResource(HMODULE /*hModule*/, HRSRC hResource) {
    if (!hResource) return nullptr;
    return reinterpret_cast<const CResourceEntry*>(hResource)->m_pData;
}

LPVOID LockResource(HGLOBAL hData) { return const_cast<void*>(hData); }

int LoadStringW(HINSTANCE hInstance, UINT uId, LPWSTR pszBuffer, int nBufferMax) {
    if (!pszBuffer || nBufferMax <= 0) return 0;
    // Emptied before the lookup, so an unknown identifier leaves a terminated empty string.
    pszBuffer[0] = 0;
    const CResourceEntry* p = Find(hInstance, IntOf(RT_STRING), uId & 0xFFFF);
    if (!p) return 0;
    auto psz = static_cast<LPCWSTR>(p->m_pData);
    int n = 0;
    // One place is kept for the terminator: with nBufferMax 4, "Hello" becomes "Hel" and 3 is
    // returned.
    while (psz[n] && n < nBufferMax - 1) {
        pszBuffer[n] = psz[n];
        ++n;
    }
    pszBuffer[n] = 0;
    return n;
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR pszName) {
    if (!IS_INTRESOURCE(pszName)) return nullptr;
    unsigned nId = IntOf(pszName);
    const CResourceEntry* p = Find(hInstance, IntOf(RT_BITMAP), nId);
    if (!p) return nullptr;
    CResourceTable& t = Table();
    {
        // The lock covers only the cache lookup. It must not be held while pfnDraw runs, because
        // the mutex is not recursive and a drawing function that loads a resource would deadlock.
        std::lock_guard lock(t.m_mutex);
        auto it = t.m_mapBitmaps.find({ModuleKey(hInstance), IntOf(RT_BITMAP), nId});
        if (it != t.m_mapBitmaps.end()) return it->second;
    }
    auto pTemplate = static_cast<const BITMAPTEMPLATE*>(p->m_pData);
    constexpr int kMaxSide = 4096;
    if (pTemplate->nWidth <= 0 || pTemplate->nHeight <= 0 || pTemplate->nWidth > kMaxSide ||
        pTemplate->nHeight > kMaxSide || !pTemplate->pfnDraw)
        return nullptr;
    // Starts white, so pixels the drawing function leaves alone stay white.
    std::vector<std::uint8_t> vRgb(static_cast<std::size_t>(pTemplate->nWidth) * pTemplate->nHeight * 3, 255);
    pTemplate->pfnDraw(vRgb.data(), pTemplate->nWidth, pTemplate->nHeight);
    HBITMAP hBitmap = ui::CreateBitmapObject(pTemplate->nWidth, pTemplate->nHeight, std::move(vRgb));
    std::lock_guard lock(t.m_mutex);
    // Loaded once per module and kept: every picture showing it shares it.
    auto [it, bNew] = t.m_mapBitmaps.emplace(std::make_tuple(ModuleKey(hInstance), IntOf(RT_BITMAP), nId), hBitmap);
    // If another thread stored its bitmap in the meantime, emplace keeps that one and both callers
    // get the same handle.
    return it->second;
}

// Unlike LoadBitmapW, this draws a new object on each successful call and caches nothing.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR pszName) {
    if (!IS_INTRESOURCE(pszName)) return nullptr;
    const CResourceEntry* p = Find(hInstance, IntOf(RT_ICON), IntOf(pszName));
    if (!p) return nullptr;
    // Icons are bitmaps drawn the same way; they are kept under their own type.
    auto pTemplate = static_cast<const BITMAPTEMPLATE*>(p->m_pData);
    if (pTemplate->nWidth <= 0 || pTemplate->nHeight <= 0 || pTemplate->nWidth > 256 || pTemplate->nHeight > 256 ||
        !pTemplate->pfnDraw)
        return nullptr;
    std::vector<std::uint8_t> vRgb(static_cast<std::size_t>(pTemplate->nWidth) * pTemplate->nHeight * 3, 255);
    pTemplate->pfnDraw(vRgb.data(), pTemplate->nWidth, pTemplate->nHeight);
    return ui::CreateBitmapObject(pTemplate->nWidth, pTemplate->nHeight, std::move(vRgb));
}
