#pragma once
// Hosts that content items address. Core: read from the environment.
//
// MOXEL_SERVER is the product server's host, optionally with ":port" (tests use a
// loopback port); MOXEL_RESOLVER the dynamic-code resolver's. The resolver has a
// host of its own: an address on the product server opens at once, while a
// dynamic code's address is shown first. A value holding anything but host-name characters,
// brackets and one port separator is ignored, so a setting cannot reshape the
// addresses built from it.

#include <string>

// Built-in defaults.
inline constexpr char kDefaultServerHost[] = "moxel.example";
inline constexpr char kDefaultResolverHost[] = "resolver.moxel.example";

std::u16string GetProductServerHost();
std::u16string GetResolverHost();
