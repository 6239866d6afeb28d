// All memory of the decoder comes from here: 16-byte aligned blocks from the
// process heap, and counted blocks whose sizes go into a handle's memory
// figures.
#pragma once

#include <cstdint>

#include "platform/aligned_memory.h"
#include "quorb/quorb.h"

// Adds count to the handle's MemoryInUse (raising MemoryPeak), then
// allocates. The count stays on the handle even when the allocation fails.
void* CountedAlloc(Quorb* handle, uint32_t count);
// The same, allocating `bytes` (at least count) while counting only count.
void* CountedAlloc(Quorb* handle, uint32_t count, uint32_t bytes);
