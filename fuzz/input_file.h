// What the fuzz targets that open a file share: a clock that moves a fixed
// step per reading, no debugger output, and the input written to a scratch
// file of this process, so that QuorbOpen reads it as it reads any file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace fuzz_input {
inline uint32_t clockStep = 1;
inline uint32_t clockNow = 0;
inline uint32_t SteppedClock() { return clockNow += clockStep; }
inline void DropDebugLine(const char*) {}
}  // namespace fuzz_input

inline void QuietFuzzPlatform(uint32_t clockStep) {
    fuzz_input::clockStep = clockStep;
    SetClockSource(fuzz_input::SteppedClock);
    SetDebugSink(fuzz_input::DropDebugLine);
}

// The scratch file's path with the input written to it, or null when it
// cannot be written.
inline const char* WriteInputFile(const char* name, const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/" + std::string(name) + "_" + std::to_string(getpid()) + ".qrb";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return nullptr;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    return path.c_str();
}
