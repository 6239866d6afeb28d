// The container's process-wide settings and its debug output.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "container/container.h"
#include "platform/platform.h"

uint32_t DebugLevel = 0;
uint32_t ReadSpeedSetting = 0;
int32_t FrameRateSetting = 0;

namespace {
bool Debugging() { return (DebugLevel & 0xFF) == 1; }
}  // namespace

void DebugLine(const char* text) {
    if (Debugging()) DebugOutput(text);
}

void DebugLineText(const char* prefix, const char* text) {
    if (!Debugging()) return;
    std::string line = prefix;
    line += text;
    line += "\r\n";
    DebugOutput(line.c_str());
}

void DebugLineSigned(const char* prefix, int64_t value) {
    char number[24];
    std::snprintf(number, sizeof number, "%" PRId64, value);
    DebugLineText(prefix, number);
}

void DebugLineUnsigned(const char* prefix, uint64_t value) {
    char number[24];
    std::snprintf(number, sizeof number, "%" PRIu64, value);
    DebugLineText(prefix, number);
}

void QuorbSetReadSpeed(uint32_t bytesPerSecond) { ReadSpeedSetting = bytesPerSecond; }

void QuorbSetFrameRate(int32_t rate) {
    // A positive rate is frames per second; anything else reads like a file's FrameRate.
    FrameRateSetting = rate > 0 ? -(100000 / rate) : rate;
}
