// The registry file format on its own: what it accepts, what it refuses, and
// that every tree comes back the same.

#include "platform/registry/RegistryTree.h"

#include <gtest/gtest.h>

namespace {

using registry_detail::CRegistryTree;
using registry_detail::CRegKey;

// Each row breaks one rule of the format and leaves the rest well formed, so a refusal can only
// come from that rule. Some rows sit right at a limit: 4294967296 is 2^32, one more than a DWORD
// type can hold, and the bytes C0 80 are an overlong spelling of NUL, which UTF-8 forbids. "a" and
// "A" count as the same value because names compare without regard to case.
TEST(RegistryFileTest, RefusesDamagedText) {
    struct Case {
        const char* pszWhy;
        // Must be a std::string and not a char pointer: the NUL byte row carries a zero in the
        // middle, where a C string would end.
        std::string text;
    } cases[] = {
        {"no format line", "[HKEY_LOCAL_MACHINE\\A]\n"},
        {"another format", "moxel registry 2\n"},
        {"value before any key", "moxel registry 1\n\"a\"=dword:00000001\n"},
        {"unknown root", "moxel registry 1\n[HKEY_NOWHERE\\A]\n"},
        {"empty key part", "moxel registry 1\n[HKEY_LOCAL_MACHINE\\\\A]\n"},
        {"unclosed header", "moxel registry 1\n[HKEY_LOCAL_MACHINE\\A\n"},
        {"short dword", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=dword:1\n"},
        {"bad hex", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=hex(3):0g\n"},
        {"type too large", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=hex(4294967296):00\n"},
        {"unclosed quote", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a=dword:00000001\n"},
        {"bad escape", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\\q\"=dword:00000001\n"},
        {"short unit escape", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\\u12\"=dword:00000001\n"},
        {"trailing text", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=sz:\"x\" y\n"},
        {"value twice", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=dword:00000001\n\"A\"=dword:00000002\n"},
        {"bad UTF-8", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"\xC0\x80\"=dword:00000001\n"},
        {"NUL byte", std::string("moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a") + '\0' + "\"=dword:00000001\n"},
        {"truncated", "moxel registry 1\n[HKEY_LOCAL_MACHINE]\n\"a\"=dwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhy);
        CRegistryTree tree;
        bool bCreated = false;
        // A marker that no row's text mentions. It lets the last check tell a tree left alone from
        // one that was cleared or half filled before the error was found.
        tree.Create({u"HKEY_LOCAL_MACHINE", u"Kept"}, &bCreated);
        std::string strError;
        EXPECT_FALSE(tree.Parse(c.text, &strError));
        EXPECT_TRUE(strError.starts_with("line ")) << strError;
        EXPECT_NE(tree.Find({u"HKEY_LOCAL_MACHINE", u"Kept"}), nullptr);  // unchanged
    }
}

// The rows cover the choice between dword:, sz: and hex(T):. Type 4 with four bytes fits dword:,
// but with three bytes it needs the raw form, and so does a type 1 value that is unterminated, of
// odd length or has a NUL inside.
TEST(RegistryFileTest, EveryValueComesBackExactly) {
    CRegistryTree tree;
    bool bCreated = false;
    // The last part holds "] [", so a reader that ended the header at the first bracket would cut
    // the name short.
    CRegKey* pKey = tree.Create({u"HKEY_CLASSES_ROOT", u"CLSID", u"{5B5ABF32}", u"Ключ ] [x"}, &bCreated);
    ASSERT_NE(pKey, nullptr);
    struct Case {
        std::u16string strName;
        DWORD dwType;
        // Bytes are in memory order, lowest first: {1, 2, 3, 0xFF} is the number 0xFF030201 and is
        // written as dword:ff030201.
        std::vector<BYTE> vData;
    } cases[] = {
        {u"", 1, {'K', 0, 0, 0}},
        {u"dword", 4, {1, 2, 3, 0xFF}},
        {u"dword of 3 bytes", 4, {1, 2, 3}},
        {u"text \"quoted\" \\ \n\t\r\x01", 1, {0x1F, 0x04, '\\', 0, '"', 0, 0, 0}},
        {u"unterminated text", 1, {'a', 0}},
        {u"text with NUL inside", 1, {'a', 0, 0, 0, 'b', 0, 0, 0}},
        {u"odd text", 1, {'a', 0, 0}},
        {u"lone surrogate \xD800 and \U0001F600", 1, {0x00, 0xD8, 0, 0}},
        {u"empty binary", 3, {}},
        {u"qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"@", 0xFFFFFFFF, {0}},
    };
    // The values go straight into the key, so pairs of type and size that do not match can be
    // tested too.
    for (const Case& c : cases) pKey->m_vValues.push_back({c.strName, c.dwType, c.vData});
    // A key without values or sub-keys is implied by nothing else in the file, so it survives only
    // if it gets a header of its own.
    tree.Create({u"HKEY_LOCAL_MACHINE", u"Software", u"Empty"}, &bCreated);

    std::string text = tree.Serialize();
    CRegistryTree back;
    std::string strError;
    ASSERT_TRUE(back.Parse(text, &strError)) << strError << "\n" << text;
    EXPECT_EQ(back.Serialize(), text);
    EXPECT_NE(back.Find({u"HKEY_LOCAL_MACHINE", u"software", u"EMPTY"}), nullptr);
    CRegKey* pBack = back.Find({u"HKEY_CLASSES_ROOT", u"clsid", u"{5b5abf32}", u"КЛЮЧ ] [X"});
    ASSERT_NE(pBack, nullptr);
    for (const Case& c : cases) {
        // Narrowing each unit to a char can garble the name, but it serves only as a label in
        // failure messages.
        SCOPED_TRACE(testing::PrintToString(std::string(c.strName.begin(), c.strName.end())));
        auto* pValue = pBack->FindValue(c.strName);
        ASSERT_NE(pValue, nullptr);
        EXPECT_EQ(pValue->m_dwType, c.dwType);
        EXPECT_EQ(pValue->m_vData, c.vData);
    }
    // What a person reads in the file.
    EXPECT_NE(text.find("\"dword\"=dword:ff030201\n"), std::string::npos) << text;
    // The stored bytes 'K', 0, 0, 0 are one letter and its terminator; the text form leaves the
    // terminator out.
    EXPECT_NE(text.find("@=sz:\"K\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Empty]\n"), std::string::npos) << text;
}

TEST(RegistryFileTest, AcceptsWhatAPersonWrites) {
    std::string text =
        "moxel registry 1\r\n"
        "; settings\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Apps\\Moxel]\r\n"
        "\"Sound\"=dword:00000000\r\n"
        "\"Blob\"=hex:01,02\r\n";
    CRegistryTree tree;
    std::string strError;
    ASSERT_TRUE(tree.Parse(text, &strError)) << strError;
    CRegKey* pKey = tree.Find({u"HKEY_LOCAL_MACHINE", u"Software", u"Apps", u"Moxel"});
    ASSERT_NE(pKey, nullptr);
    ASSERT_NE(pKey->FindValue(u"sound"), nullptr);
    // hex: without a type in brackets means type 3.
    EXPECT_EQ(pKey->FindValue(u"Blob")->m_dwType, 3u);
    EXPECT_TRUE(tree.Parse("", &strError));  // an empty file is an empty registry
    // Parsing into a tree that already has contents replaces them: the key found a few lines above
    // is gone.
    EXPECT_EQ(tree.Find({u"HKEY_LOCAL_MACHINE", u"Software"}), nullptr);
}

} // namespace
