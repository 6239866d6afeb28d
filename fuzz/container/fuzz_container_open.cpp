// Any bytes as a Quorbel file: open it, step through every frame twice with
// the wraps, seek about and read ahead. The sanitizers report any access
// outside a buffer.
#include <cstdint>

#include "container/container.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietFuzzPlatform(1);
    DebugLevel = 0x1001;
    const char* path = WriteInputFile("fuzz_container", data, size);
    if (!path) return 0;

    // The length picks the buffering: odd streams through the smallest ring.
    uint32_t extraBuffer = (size & 1) ? 8192 : 0xFFFFFFFFu;
    Quorb* handle = QuorbOpen(path, 0, extraBuffer);
    if (!handle) return 0;
    uint32_t entries = FrameTableEntries(handle);
    for (uint32_t step = 0; step < 2 * entries + 4 && step < 4000 && !handle->ReadError; ++step) {
        if (handle->FrameNumber < entries) handle->Record += handle->FrameSizes[handle->FrameNumber];
        ++handle->FrameNumber;
        if (handle->FrameNumber < handle->Frames) ReadFrameRecord(handle);
        ParseFrameRecord(handle);
        if (step % 3 == 0) BackgroundRead(handle);
        if (step % 7 == 5 && handle->Frames > 2) {
            handle->FrameNumber = step % handle->Frames;
            SeekFrame(handle);
            ParseFrameRecord(handle);
        }
    }
    QuorbClose(handle);
    return 0;
}
