#pragma once
// Leak-checked builds (AddressSanitizer) look for leaks when the program's own objects are
// gone but before the static destructors run: Qt's D-Bus thread ends among those, and a check
// at exit that comes while that thread still tears down its own data counts that data as lost.
// Elsewhere this does nothing.

#if defined(__SANITIZE_ADDRESS__)
#define ZELK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_LEAK_CHECKED 1
#endif
#endif
#ifdef ZELK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace core {

inline void CheckLeaksBeforeStaticDestruction() {
#ifdef ZELK_LEAK_CHECKED
    __lsan_do_leak_check();
#endif
}

} // namespace core
