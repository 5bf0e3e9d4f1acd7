#pragma once
// The registry's contents in memory and their text form on disk.
//
// The file is UTF-8 text, one key per section, written so that a person can
// read and mend it:
//
//     moxel registry 1
//
//     [HKEY_LOCAL_MACHINE\Software\Apps\Moxel]
//     "FirstRun"=dword:00000000
//     @=sz:"Kinemeter"
//     "Blob"=hex(3):01,ff
//
// The first line names the format; a UTF-8 byte-order mark may precede it, and
// lines may end in CRLF. A section header gives the key's full
// path from its root; parents exist implicitly. Value lines follow their key:
// a quoted name, or @ for the default value, then the data as dword: (a
// 4-byte REG_DWORD, 8 hex digits), sz: (a REG_SZ that is one terminated text;
// escapes \\ \" \n \r \t and \uXXXX for any other UTF-16 unit) or hex(T):
// (the raw bytes of a value of type T, for everything else). Blank lines and
// lines starting with ';' are ignored. Anything else makes the whole file
// damaged: Parse refuses it and says where.
//
// Key and value names compare without regard to case (Latin and Cyrillic
// letters) and keep the case they were created with.

#include "base/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace registry_detail {

// The byte-order mark that Windows editors put before UTF-8 text; accepted before
// the first line.
constexpr std::string_view s_strUtf8Mark = "\xEF\xBB\xBF";

// Limits that keep a hostile or broken file from exhausting memory or stack.
constexpr std::size_t s_cbFileLimit = 8u << 20;
constexpr std::size_t s_cbValueLimit = 1u << 20;
constexpr std::size_t s_nKeyNameLimit = 255;
constexpr std::size_t s_nValueNameLimit = 16383;
constexpr std::size_t s_nDepthLimit = 512;

struct CRegValue {
    std::u16string m_strName;  // empty for the default value
    DWORD m_dwType = 0;
    std::vector<BYTE> m_vData;
};

struct CRegKey {
    std::u16string m_strName;
    std::vector<CRegValue> m_vValues;
    std::vector<std::unique_ptr<CRegKey>> m_vSubKeys;

    CRegKey* FindSubKey(std::u16string_view strName) const;
    CRegValue* FindValue(std::u16string_view strName);
};

bool NamesEqual(std::u16string_view a, std::u16string_view b);
// A name that a key may carry: 1 to 255 units, no backslash, no control
// character, no unpaired surrogate.
bool IsValidKeyName(std::u16string_view strName);

// The whole registry: the predefined roots and everything below them.
class CRegistryTree {
public:
    CRegistryTree();

    // The key at pathParts (a root name first), or null.
    CRegKey* Find(const std::vector<std::u16string>& vPath) const;
    // The key at vPath, created with its parents where missing. Null when the
    // root is unknown or a part is not a valid key name.
    CRegKey* Create(const std::vector<std::u16string>& vPath, bool* pbCreated);
    // Removes the key and everything below it. Roots cannot be removed.
    bool Remove(const std::vector<std::u16string>& vPath);

    // Replaces the contents with the text; false (tree unchanged) for a damaged
    // text, with the line and the reason in pstrError.
    bool Parse(std::string_view text, std::string* pstrError);
    std::string Serialize() const;

private:
    CRegKey m_Top;  // its sub-keys are the roots
};

} // namespace registry_detail
