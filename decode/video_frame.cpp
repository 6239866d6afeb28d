#include "decode/video_frame.h"

#include <cstring>

#include "blit/cpu_features.h"
#include "decode/block_writers.h"
#include "decode/wide_bit_reader.h"
#include "decode/word_decode.h"

const uint16_t RunLengthTable[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,  18,  19,  20,   21,  22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,  40,  41,  42,   43,  44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

namespace {

// Before table lookups: the wide reader fills up for two of them, the plain
// one checks before each lookup instead.
inline void TopUp(WideBitReader& reader) { TopUpWide(reader); }
inline void TopUp(BitReader&) {}

// A video tree during one frame: the three recent values live in locals
// and go back to their places when the frame ends. The first-level entry
// tells when the word reached is a recent-value leaf.
template <uint32_t TableBits>
struct FrameTree {
    const uint32_t* table;
    const uint8_t* base;
    uint32_t* places[3];
    uint32_t r0, r1, r2;
    uint16_t nodeMarker;

    FrameTree(uint8_t* trees, uint32_t tree)
        : table(FirstLevelTable(trees, tree)), base(trees), nodeMarker(NodeMarkerOf(trees)) {
        for (uint32_t k = 0; k < 3; ++k) places[k] = RecentValueWord(trees, tree, k);
        r0 = *places[0];
        r1 = *places[1];
        r2 = *places[2];
    }
    void StoreRecentValues() const {
        *places[2] = r2;
        *places[1] = r1;
        *places[0] = r0;
    }

    // Codes longer than the table: on bit by bit from the word reached.
    template <class Reader>
    uint32_t Walk(Reader& reader, const uint32_t* at, uint32_t word) const {
        while (static_cast<uint16_t>(word) == nodeMarker) {
            at += ReadBit(reader) ? 2 * (word >> 16) : 1;
            word = *at;
        }
        TopUp(reader);
        if (at == places[0]) return r0;
        if (at == places[1]) return r1;
        if (at == places[2]) return r2;
        return word;
    }

    template <class Reader>
    uint32_t Decode(Reader& reader) {
        const uint32_t entry = table[PeekBits(reader, TableBits)];
        SkipBits(reader, entry & FirstLevelBitsUsedMask);
        const uint32_t* reached = reinterpret_cast<const uint32_t*>(base + FirstLevelOffset(entry));
        uint32_t word = *reached;
        if (entry & FirstLevelNode) [[unlikely]]
            word = Walk(reader, reached, word);
        const bool recentLeaf = (entry & FirstLevelRecentLeaf) != 0;
        uint32_t recent = (entry & (1u << FirstLevelRecentShift)) ? r1 : r0;
        recent = (entry & (2u << FirstLevelRecentShift)) ? r2 : recent;
        word = recentLeaf ? recent : word;
        const bool moved = word != r0;
        r2 = moved ? r1 : r2;
        r1 = moved ? r0 : r1;
        r0 = word;
        return word >> 16;
    }
};

struct FrameTrees {
    FrameTree<12> mask, color, full;
    FrameTree<10> type;

    explicit FrameTrees(uint8_t* trees)
        : mask(trees, MaskTree), color(trees, ColorTree), full(trees, FullTree), type(trees, TypeTree) {}
    void StoreRecentValues() const {
        mask.StoreRecentValues();
        color.StoreRecentValues();
        full.StoreRecentValues();
        type.StoreRecentValues();
    }
};

// The frame loop, for one bit reader and one block writer. The reader and
// the trees are worked on as locals: pixel stores may alias anything that
// lives in memory, so nothing the loop reads often may.
template <class Reader, class Writer>
void DecodeBlocks(Reader& readerState, FrameTrees& treesState, DestinationDescriptor* d) {
    const uint32_t blocksPerRow = d->blocksPerRow;
    const uint32_t totalBlocks = blocksPerRow * d->blockRows;
    uint8_t* const map = d->changeMap;
    if (totalBlocks == 0) {
        map[0] = 0;
        return;
    }
    const int32_t rowStep = d->rowStep;
    const int32_t lineStep = rowStep * Writer::kRowsPerLine;
    const int32_t bandStep = d->bandStep;
    Reader reader = readerState;
    FrameTree<10> type = treesState.type;
    FrameTree<12> color = treesState.color, mask = treesState.mask, full = treesState.full;

    uint8_t* at = d->start;
    uint32_t leftInRow = blocksPerRow;
    uint32_t rowsLeft = d->blockRows;
    uint32_t reached = 0;  // B: blocks of the frame covered by the runs so far
    uint32_t decided = 0;  // D: blocks whose map group is written, a multiple of 16

    for (;;) {
        TopUp(reader);
        const uint32_t typeWord = type.Decode(reader);
        const uint32_t blockType = typeWord & 3;
        uint32_t run = RunLengthTable[(typeWord >> 2) & 63];

        reached += run;
        if (reached > totalBlocks) reached = totalBlocks;
        if (decided <= reached) {
            uint32_t end = blockType == SkipBlock ? reached / 16 : (reached + 15) / 16;
            std::memset(map + decided / 16, blockType == SkipBlock ? 0 : 1, end - decided / 16);
            decided = end * 16;
        }

        while (run) {
            const uint32_t blocks = run < leftInRow ? run : leftInRow;
            switch (blockType) {
                case TwoColorBlock:
                    for (uint32_t b = 0; b < blocks; ++b, at += Writer::kBlockBytes) {
                        TopUp(reader);
                        uint32_t colors = color.Decode(reader);
                        uint32_t bits = mask.Decode(reader);
                        Writer::TwoColor(at, rowStep, colors, bits);
                    }
                    break;
                case FullBlock:
                    for (uint32_t b = 0; b < blocks; ++b, at += Writer::kBlockBytes) {
                        uint8_t* line = at;
                        for (int r = 0; r < 4; ++r, line += lineStep) {
                            TopUp(reader);
                            uint32_t right = full.Decode(reader);
                            uint32_t left = full.Decode(reader);
                            Writer::Row(line, rowStep, left | (right << 16));
                        }
                    }
                    break;
                case SkipBlock:
                    at += blocks * Writer::kBlockBytes;
                    break;
                default:
                    Writer::Solid(at, rowStep, blocks, static_cast<uint8_t>(typeWord >> 8));
                    at += blocks * Writer::kBlockBytes;
                    break;
            }
            run -= blocks;
            leftInRow -= blocks;
            if (leftInRow == 0) {
                if (--rowsLeft == 0) {
                    map[decided / 16] = 0;
                    goto finished;
                }
                at += bandStep;
                leftInRow = blocksPerRow;
            }
        }
        if (Overrun(reader)) {
            // Damaged chunk: its bits ended before its blocks. What is left
            // of the frame counts as skipped.
            uint32_t groups = (totalBlocks + 15) / 16;
            std::memset(map + decided / 16, 0, groups + 1 - decided / 16);
            goto finished;
        }
    }
finished:
    readerState = reader;
    treesState.type = type;
    treesState.color = color;
    treesState.mask = mask;
    treesState.full = full;
}

template <class Reader>
void DecodeWithWriter(Reader& reader, FrameTrees& trees, DestinationDescriptor* d) {
    const bool sixteen = (d->formatCode & 0x80) != 0;
    if (sixteen) {
        if (d->doubledRows)
            DecodeBlocks<Reader, BlockWriter<true, true>>(reader, trees, d);
        else
            DecodeBlocks<Reader, BlockWriter<true, false>>(reader, trees, d);
    } else {
        if (d->doubledRows)
            DecodeBlocks<Reader, BlockWriter<false, true>>(reader, trees, d);
        else
            DecodeBlocks<Reader, BlockWriter<false, false>>(reader, trees, d);
    }
}

}  // namespace

uint64_t DecodeVideoFrameWith(FrameBitReader variant, const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                              DestinationDescriptor* d) {
    ResetRecentValues(trees);
    FrameTrees frameTrees(trees);
    // A new frame restarts the changed-strip iteration.
    d->iterationDone = 0;
    d->iterationWrapPending = 0;
    d->iterationStarted = 0;
    d->iterationX = 0;
    d->iterationY = 0;
    d->mapCursor = 0;

    if (variant == FrameBitReader::Wide) {
        WideBitReader reader;
        StartWideBitReader(reader, chunk, chunkBytes);
        DecodeWithWriter(reader, frameTrees, d);
        frameTrees.StoreRecentValues();
        return BitsConsumed(reader);
    }
    BitReader reader;
    StartBitReader(reader, chunk, chunkBytes);
    DecodeWithWriter(reader, frameTrees, d);
    frameTrees.StoreRecentValues();
    return BitsConsumed(reader);
}

uint64_t DecodeVideoFrame(const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                          DestinationDescriptor* destination) {
    FrameBitReader variant = UseVectorLoops() ? FrameBitReader::Wide : FrameBitReader::Plain;
    return DecodeVideoFrameWith(variant, chunk, chunkBytes, trees, destination);
}
