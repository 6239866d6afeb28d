#include "container/memory.h"

#include <cstdlib>

namespace {
int32_t allocationsBeforeFailure = -1;
uint64_t allocationsAsked = 0;
}

uint64_t AllocationsAsked() { return allocationsAsked; }

void FailAllocationAfter(int32_t skip) { allocationsBeforeFailure = skip; }

void* AlignedAlloc(uint32_t count) {
    ++allocationsAsked;
    if (count == 0 || count == 0xFFFFFFFFu) return nullptr;
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) return nullptr;
    auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) + 16));
    if (!raw) return nullptr;
    // Always move by 1 to 16 bytes so that the distance byte exists.
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    uintptr_t distance = 16 - (address & 15);
    uint8_t* block = raw + distance;
    block[-1] = static_cast<uint8_t>(distance);
    return block;
}

void AlignedFree(void* block) {
    if (!block) return;
    auto* bytes = static_cast<uint8_t*>(block);
    std::free(bytes - bytes[-1]);
}

void* CountedAlloc(Quorb* handle, uint32_t count) {
    handle->MemoryInUse += count;
    if (handle->MemoryInUse > handle->MemoryPeak) handle->MemoryPeak = handle->MemoryInUse;
    return AlignedAlloc(count);
}
