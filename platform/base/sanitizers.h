// Whether this translation unit is built with AddressSanitizer.
//
// ZET_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer (and with it
// the leak checker), 0 otherwise. GCC says so by __SANITIZE_ADDRESS__,
// clang (before version 15) only through __has_feature; code that gives
// the leak checker its suppressions asks this one macro, so that both
// compilers' sanitizer builds take them.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ZET_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZET_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ZET_ADDRESS_SANITIZER
#define ZET_ADDRESS_SANITIZER 0
#endif
