// 16-byte aligned blocks from the process heap, for the decoder and the blit
// library alike. Written inline so that each library carries its own copy
// and needs nothing of the other; a program linking both statically still
// has one counter of each kind.
#pragma once

#include <cstdint>
#include <cstdlib>

inline int32_t AllocationsBeforeFailure = -1;
inline uint64_t AllocationsAskedCount = 0;

// count bytes, 16-byte aligned, not zeroed; null for 0, 0xFFFFFFFF or when
// the heap refuses. The byte before the block holds how far the start moved.
inline void* AlignedAlloc(uint32_t count) {
    ++AllocationsAskedCount;
    if (count == 0 || count == 0xFFFFFFFFu) return nullptr;
    if (AllocationsBeforeFailure >= 0 && AllocationsBeforeFailure-- == 0) return nullptr;
    auto* raw = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) + 16));
    if (!raw) return nullptr;
    // Always move by 1 to 16 bytes so that the distance byte exists.
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    uintptr_t distance = 16 - (address & 15);
    uint8_t* block = raw + distance;
    block[-1] = static_cast<uint8_t>(distance);
    return block;
}

inline void AlignedFree(void* block) {
    if (!block) return;
    auto* bytes = static_cast<uint8_t*>(block);
    std::free(bytes - bytes[-1]);
}

// How many blocks AlignedAlloc has been asked for since the process began
// (refused ones included): tests check that a path allocates nothing.
inline uint64_t AllocationsAsked() { return AllocationsAskedCount; }

// Tests make the heap refuse: the next `skip` allocations succeed, the one
// after fails, and from then on all succeed again. A negative skip never fails.
inline void FailAllocationAfter(int32_t skip) { AllocationsBeforeFailure = skip; }
