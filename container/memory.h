// All memory of the decoder and the blit library comes from here: 16-byte
// aligned blocks from the process heap, and counted blocks whose sizes go
// into a handle's memory figures.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// count bytes, 16-byte aligned, not zeroed; null for 0, 0xFFFFFFFF or when
// the heap refuses. The byte before the block holds how far the start moved.
void* AlignedAlloc(uint32_t count);
void AlignedFree(void* block);

// Adds count to the handle's MemoryInUse (raising MemoryPeak), then
// allocates. The count stays on the handle even when the allocation fails.
void* CountedAlloc(Quorb* handle, uint32_t count);

// How many blocks AlignedAlloc has been asked for since the process began
// (refused ones included): tests check that a path allocates nothing.
uint64_t AllocationsAsked();

// Tests make the heap refuse: the next `skip` allocations succeed, the one
// after fails, and from then on all succeed again. A negative skip never fails.
void FailAllocationAfter(int32_t skip);
