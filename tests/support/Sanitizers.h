#pragma once

// VANTIX_ASAN is defined when the tests are built with AddressSanitizer
// (g++ names it with __SANITIZE_ADDRESS__, clang with a feature test).
#if defined(__SANITIZE_ADDRESS__)
#define VANTIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTIX_ASAN 1
#endif
#endif
