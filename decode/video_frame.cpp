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

struct FrameTrees {
    VideoTree mask, color, full, type;
};

// The frame loop, for one bit reader and one block writer.
template <class Reader, class Writer>
void DecodeBlocks(Reader& reader, const FrameTrees& trees, DestinationDescriptor* d) {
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
    const VideoTree type = trees.type, color = trees.color, mask = trees.mask, full = trees.full;

    uint8_t* at = d->start;
    uint32_t leftInRow = blocksPerRow;
    uint32_t rowsLeft = d->blockRows;
    uint32_t reached = 0;  // B: blocks of the frame covered by the runs so far
    uint32_t decided = 0;  // D: blocks whose map group is written, a multiple of 16

    for (;;) {
        const uint32_t typeWord = DecodeWordWith(reader, type);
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
                        uint32_t colors = DecodeWordWith(reader, color);
                        uint32_t bits = DecodeWordWith(reader, mask);
                        Writer::TwoColor(at, rowStep, colors, bits);
                    }
                    break;
                case FullBlock:
                    for (uint32_t b = 0; b < blocks; ++b, at += Writer::kBlockBytes) {
                        uint8_t* line = at;
                        for (int r = 0; r < 4; ++r, line += lineStep) {
                            uint32_t right = DecodeWordWith(reader, full);
                            uint32_t left = DecodeWordWith(reader, full);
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
                    return;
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
            return;
        }
    }
}

template <class Reader>
void DecodeWithWriter(Reader& reader, const FrameTrees& trees, DestinationDescriptor* d) {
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
    FrameTrees frameTrees{OpenVideoTree(trees, MaskTree), OpenVideoTree(trees, ColorTree),
                          OpenVideoTree(trees, FullTree), OpenVideoTree(trees, TypeTree)};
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
        return BitsConsumed(reader);
    }
    BitReader reader;
    StartBitReader(reader, chunk, chunkBytes);
    DecodeWithWriter(reader, frameTrees, d);
    return BitsConsumed(reader);
}

uint64_t DecodeVideoFrame(const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                          DestinationDescriptor* destination) {
    FrameBitReader variant = UseVectorLoops() ? FrameBitReader::Wide : FrameBitReader::Plain;
    return DecodeVideoFrameWith(variant, chunk, chunkBytes, trees, destination);
}
