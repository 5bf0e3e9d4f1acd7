#pragma once
// The product server's update file and the download address made from it.
// Core: standard library only.
//
// The file's text begins with the newest version and the file name of its
// installation package: "a.b.c name", read by the rules of scanf's
// "%d.%d.%d %S" (white space before each number and the name; a number that is
// missing, and those after it, count as 0). A version counts as
// (a·10 + b)·10000 + c, so the program's own 1.4.263 is 140263.
//
// A newer version is offered only with a package name that can safely end the
// download address: ASCII letters, digits, ".", "-" and "_", not "." or "..",
// at most kPackageNameChars - 1 of them, alone on its line (more words after it
// mean a name with a blank in it), and an address that fits
// kDownloadAddressChars with its terminator. Anything else, a text that cannot
// be read, or a number beyond a 32-bit integer, is no update: the address is
// never cut or made from part of a name.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int kOwnVersionMajor = 1;
constexpr int kOwnVersionMinor = 4;
constexpr int kOwnVersionBuild = 263;
constexpr std::int64_t kOwnVersion = (kOwnVersionMajor * 10 + kOwnVersionMinor) * 10000 + kOwnVersionBuild;

// Buffer sizes in wide characters, the terminator included.
constexpr std::size_t kPackageNameChars = 128;
constexpr std::size_t kDownloadAddressChars = 128;

// The update file's reading: the version number and the package name (empty
// when the text ends before it). False when a number overflows.
struct CUpdateLine {
    std::int64_t nVersion = 0;
    std::string_view package;
};
bool ReadUpdateLine(std::string_view text, CUpdateLine* pLine);

// True when text offers a version newer than the program's own; then
// pszAddress (kDownloadAddressChars) holds "http://" host "/download/" name.
// pszAddress is left untouched otherwise. host is the product server's host as
// it goes into an address.
bool FindNewerVersion(std::string_view text, std::u16string_view host, char16_t* pszAddress);
