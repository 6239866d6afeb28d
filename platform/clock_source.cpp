/*
 * Routes each clock reading and debug line to a process-wide replacement if one is set, and
 * otherwise to the platform's own function declared here.
 */
#include "platform/platform.h"

#include <atomic>

uint32_t SystemClockMilliseconds();
void SystemDebugOutput(const char* text);

namespace {
std::atomic<ClockSource> clockSource{nullptr};
std::atomic<DebugSink> debugSink{nullptr};
}  // namespace

uint32_t ClockMilliseconds() {
    // Loaded once, so a reset to null from another thread cannot fall between the test and the
    // call.
    ClockSource source = clockSource.load(std::memory_order_relaxed);
    return source ? source() : SystemClockMilliseconds();
}

void SetClockSource(ClockSource source) { clockSource.store(source); }

void DebugOutput(const char* text) {
    DebugSink sink = debugSink.load(std::memory_order_relaxed);
    if (sink)
        sink(text);
    else
        SystemDebugOutput(text);
}

void SetDebugSink(DebugSink sink) { debugSink.store(sink); }
