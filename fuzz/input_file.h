// What the fuzz targets that open a file share: a clock that moves a fixed
// step per reading, no debugger output, and the input held in a memory file
// of this process, so that QuorbOpen reads it as it reads any file while
// nothing is left on disk, however the run ends.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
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

// A path that opens a file holding exactly the input, or null when that
// file cannot be made.
inline const char* WriteInputFile(const char* name, const uint8_t* data, size_t size) {
    static const int file = memfd_create(name, 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    if (file < 0 || ftruncate(file, 0) != 0) return nullptr;
    for (size_t done = 0; done < size;) {
        ssize_t wrote = pwrite(file, data + done, size - done, off_t(done));
        if (wrote <= 0) return nullptr;
        done += size_t(wrote);
    }
    return path.c_str();
}
