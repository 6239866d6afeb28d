/*
 * Books a block's size on its handle, then allocates it.
 */
#include "container/memory.h"

void* CountedAlloc(Quorb* handle, uint32_t count) {
    handle->MemoryInUse += count;
    if (handle->MemoryInUse > handle->MemoryPeak) handle->MemoryPeak = handle->MemoryInUse;
    return AlignedAlloc(count);
}
