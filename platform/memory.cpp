/*
 * Raises the handle's memory figures first, then asks AlignedAlloc for the block; the short form
 * counts exactly what it allocates.
 */
#include "platform/memory.h"

void* CountedAlloc(Quorb* handle, uint32_t count) { return CountedAlloc(handle, count, count); }

void* CountedAlloc(Quorb* handle, uint32_t count, uint32_t bytes) {
    handle->MemoryInUse += count;
    if (handle->MemoryInUse > handle->MemoryPeak) handle->MemoryPeak = handle->MemoryInUse;
    return AlignedAlloc(bytes);
}
