#pragma once
// The hosts of the web services the program speaks to. Core: read from the
// environment.
//
// MOXEL_SERVER is the product server's host, optionally with ":port" (tests
// and demonstrations use a loopback port; 80 otherwise); MOXEL_RESOLVER the
// dynamic-code resolver's. The resolver has a host of its own: an address on
// the product server opens at once, while a dynamic code's address is shown
// first. A value that is not a host name, an IPv4 address or a bracketed IPv6
// address, with an optional port of digits, is ignored, so a setting cannot
// reshape the addresses built from it.

#include <cstdint>
#include <string>
#include <string_view>

// Built-in defaults.
inline constexpr char kDefaultServerHost[] = "moxel.example";
inline constexpr char kDefaultResolverHost[] = "resolver.moxel.example";
inline constexpr std::uint16_t kDefaultServerPort = 80;

// As it goes into an address after "http://": "host" or "host:port".
std::u16string GetProductServerHost();
std::u16string GetResolverHost();

// "http://", the product server's host and pszPath ("/m/help"): the address of
// one of the server's own pages.
std::u16string GetProductServerAddress(const char16_t* pszPath);

// Splits "host", "host:port" or "[v6]:port" into the name a connection takes
// (brackets kept) and the port, kDefaultServerPort when none is given. False,
// with the outputs untouched, for anything else.
bool SplitHostPort(std::u16string_view hostPort, std::u16string* pstrName, std::uint16_t* pnPort);
