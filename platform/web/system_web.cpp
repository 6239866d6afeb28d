// Clock, debugger output, profile and yielding in the browser.
#include <emscripten.h>

#include <cstdio>

#include "platform/platform.h"

uint32_t SystemClockMilliseconds() {
    // The page's monotonic clock; it wraps like the 32-bit counter elsewhere.
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

// Lines go to the browser's console.
void SystemDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// A page stores no settings: every value is its default.
int32_t ProfileInt(const char*, const char*, int32_t fallback) { return fallback; }

// The page's main thread cannot sleep; its loop waits for the next
// animation frame instead.
void YieldBriefly() {}
