#include "decode/video_frame.h"

#include <cstring>

#include "decode/block_writers.h"
#include "decode/wide_bit_reader.h"
#include "decode/word_decode.h"
#include "quorb/quorbblit.h"

const uint16_t RunLengthTable[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,  18,  19,  20,   21,  22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,  40,  41,  42,   43,  44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

namespace {

// The loop keeps the reader and the recent values in registers only if
// every step of a decode is inlined into it.
#define QUORB_INLINE [[gnu::always_inline]] inline

// Before table lookups: the wide reader fills up for four of them, the plain
// one checks before each lookup instead.
QUORB_INLINE void TopUp(WideBitReader& reader) { TopUpWide(reader); }
inline void TopUp(BitReader&) {}
inline void SkipEntry(BitReader& reader, uint32_t entry) { SkipBits(reader, entry & FirstLevelBitsUsedMask); }
// The next table-width bits: the wide reader has them buffered already.
QUORB_INLINE uint32_t PeekTable(WideBitReader& reader, uint32_t mask, uint32_t) {
    return static_cast<uint32_t>(reader.bits) & mask;
}
inline uint32_t PeekTable(BitReader& reader, uint32_t, uint32_t width) { return PeekBits(reader, width); }

// What the trees of a frame share: the block (tables, words and recent
// records all sit at fixed offsets from it) and the NodeMarker. One base
// register serves all four trees.
struct FrameBase {
    const uint8_t* trees;
    uint16_t nodeMarker;
};

// A video tree during one frame: the three recent values live in locals
// and go back to their places when the frame ends. The first-level entry
// tells when the word reached is a recent-value leaf. MaskTree values are
// kept as EntryValueBits, the form its value entries give directly.
template <uint32_t Tree>
struct FrameTree {
    static constexpr bool kValueEntries = HasValueEntries(Tree);
    static constexpr bool kLengthsPay = Tree == FullTree;
    uint32_t r0, r1, r2;
    uint32_t tableWidth;
    uint32_t tableMask;  // the table width as a mask, kept for the wide reader
    const uint32_t* table;  // the first-level table
    const uint8_t* lengths;  // its bit counts when it is a wide one, else null

    static uint32_t PlaceOffset(const FrameBase& base, uint32_t k) {
        return BlockWord(base.trees, RecentRecordsOffset + Tree * 16)[1 + k];
    }
    static uint32_t Held(uint32_t word) { return kValueEntries ? EntryValueBits(word) : word; }
    static uint32_t Stored(uint32_t held) { return kValueEntries ? held | (held >> 16) : held; }
    explicit FrameTree(uint8_t* trees)
        : r0(Held(*RecentValueWord(trees, Tree, 0))),
          r1(Held(*RecentValueWord(trees, Tree, 1))),
          r2(Held(*RecentValueWord(trees, Tree, 2))),
          tableWidth(TableWidthOf(trees, Tree)),
          tableMask((1u << tableWidth) - 1),
          table(FirstLevelTable(trees, Tree)),
          lengths(FirstLevelLengths(trees, Tree)) {}
    void StoreRecentValues(uint8_t* trees) const {
        *RecentValueWord(trees, Tree, 2) = Stored(r2);
        *RecentValueWord(trees, Tree, 1) = Stored(r1);
        *RecentValueWord(trees, Tree, 0) = Stored(r0);
    }

    // The entries that are not a plain leaf: a recent-value leaf, a node
    // with a second-level table, or a node from which codes longer than the
    // tables go on bit by bit.
    template <class Reader>
    QUORB_INLINE uint32_t Uncommon(Reader& reader, const FrameBase& base, uint32_t entry) const {
        if (IsSubTableEntry(entry)) {
            // A code longer than the first-level table: its next bits index
            // the node's own table. The wide reader tops up first, as four
            // first-level lookups may have used all of a top-up; what is
            // left after it is enough for the lookups that follow.
            const uint32_t bits = SubTableBits(entry);
            const uint32_t* sub = BlockWord(base.trees, SubTableOffset(entry));
            TopUp(reader);
            entry = sub[PeekTable(reader, (1u << bits) - 1, bits)];
            SkipEntry(reader, entry);
            if (!(entry & (FirstLevelNode | FirstLevelRecentLeaf))) [[likely]] {
                if constexpr (kValueEntries) return EntryValueBits(entry);
                return *BlockWord(base.trees, FirstLevelOffset(entry));
            }
        }
        uint32_t offset = FirstLevelOffset(entry);
        if (entry & FirstLevelRecentLeaf) {
            if (offset == PlaceOffset(base, 0)) return r0;
            return offset == PlaceOffset(base, 1) ? r1 : r2;
        }
        uint32_t word = *BlockWord(base.trees, offset);
        while (static_cast<uint16_t>(word) == base.nodeMarker) {
            offset += ReadBit(reader) ? 8 * (word >> 16) : 4;
            word = *BlockWord(base.trees, offset);
        }
        TopUp(reader);
        if (offset == PlaceOffset(base, 0)) return r0;
        if (offset == PlaceOffset(base, 1)) return r1;
        if (offset == PlaceOffset(base, 2)) return r2;
        return Held(word);
    }

    // The value reached, output value in the high half, with the recent
    // values updated.
    template <class Reader>
    QUORB_INLINE uint32_t Decode(Reader& reader, const FrameBase& base) {
        const uint32_t index = PeekTable(reader, tableMask, tableWidth);
        const uint32_t entry = table[index];
        // From a wide table the bits go by its byte of bit counts, so that
        // the next lookup need not wait for the entry. Only full blocks take
        // enough values in a row for that to pay; the other trees skip the
        // test.
        if (kLengthsPay && lengths)
            SkipBits(reader, lengths[index]);
        else
            SkipEntry(reader, entry);
        uint32_t word;
        if (entry & (FirstLevelNode | FirstLevelRecentLeaf)) [[unlikely]]
            word = Uncommon(reader, base, entry);
        else if constexpr (kValueEntries)
            word = EntryValueBits(entry);
        else
            word = *BlockWord(base.trees, FirstLevelOffset(entry));
        const bool moved = word != r0;
        r2 = moved ? r1 : r2;
        r1 = moved ? r0 : r1;
        r0 = word;
        return word;
    }
};

struct FrameTrees {
    FrameBase base;
    FrameTree<MaskTree> mask;
    FrameTree<ColorTree> color;
    FrameTree<FullTree> full;
    FrameTree<TypeTree> type;

    explicit FrameTrees(uint8_t* trees)
        : base{trees, NodeMarkerOf(trees)}, mask(trees), color(trees), full(trees), type(trees) {}
    void StoreRecentValues(uint8_t* trees) const {
        mask.StoreRecentValues(trees);
        color.StoreRecentValues(trees);
        full.StoreRecentValues(trees);
        type.StoreRecentValues(trees);
    }
};

// A row of a full block: the first value of the pair is its right half.
template <class Writer, class Reader>
QUORB_INLINE void FullRow(Reader& reader, FrameTree<FullTree>& full, const FrameBase& base, uint8_t* line,
                          int32_t rowStep) {
    const uint32_t right = full.Decode(reader, base);
    const uint32_t left = full.Decode(reader, base);
    Writer::Row(line, rowStep, (left >> 16) | (right & 0xFFFF0000u));
}

template <class Writer, class Reader>
QUORB_INLINE void TwoColor(Reader& reader, FrameTree<ColorTree>& color, FrameTree<MaskTree>& mask,
                           const FrameBase& base, uint8_t* block, int32_t rowStep) {
    const uint32_t colors = color.Decode(reader, base) >> 16;
    const uint32_t bits = mask.Decode(reader, base) >> 16;
    Writer::TwoColor(block, rowStep, colors, bits);
}

// The frame loop, for one bit reader and one block writer. The reader and
// the block trees are worked on as locals: pixel stores may alias anything
// that lives in memory, so nothing the block loops read often may. The type
// tree, used once per run, stays in memory and leaves its registers to them.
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
    const FrameBase base = treesState.base;
    FrameTree<TypeTree>& type = treesState.type;
    FrameTree<ColorTree> color = treesState.color;
    FrameTree<MaskTree> mask = treesState.mask;
    FrameTree<FullTree> full = treesState.full;

    uint8_t* at = d->start;
    uint32_t leftInRow = blocksPerRow;
    uint32_t rowsLeft = d->blockRows;
    uint32_t reached = 0;  // blocks of the frame covered by the runs so far

    // A group of 16 blocks is changed when any run but a skip touches it;
    // the byte after the last group ends the map. Cleared first, the map
    // then needs only the groups a run touches set, with no branch on how
    // runs and groups line up: a skip run marks a byte nobody reads.
    std::memset(map, 0, ChangeMapBytes(d));
    uint8_t unread[1];

    for (;;) {
        TopUp(reader);
        const uint32_t typeWord = type.Decode(reader, base) >> 16;
        const uint32_t blockType = typeWord & 3;
        uint32_t run = RunLengthTable[(typeWord >> 2) & 63];

        const uint32_t first = reached;
        reached += run;
        if (reached > totalBlocks) reached = totalBlocks;
        uint8_t* const marks = blockType == SkipBlock ? unread : map;
        const uint32_t firstGroup = blockType == SkipBlock ? 0 : first / 16;
        const uint32_t lastGroup = blockType == SkipBlock ? 0 : (reached - 1) / 16;
        marks[firstGroup] = 1;
        marks[lastGroup] = 1;
        if (lastGroup > firstGroup + 1) [[unlikely]]
            std::memset(map + firstGroup + 1, 1, lastGroup - firstGroup - 1);

        while (run) {
            const uint32_t blocks = run < leftInRow ? run : leftInRow;
            switch (blockType) {
                case TwoColorBlock: {
                    // Two blocks, four lookups, per top-up.
                    uint32_t b = 0;
                    for (; b + 2 <= blocks; b += 2, at += 2 * Writer::kBlockBytes) {
                        TopUp(reader);
                        TwoColor<Writer>(reader, color, mask, base, at, rowStep);
                        TwoColor<Writer>(reader, color, mask, base, at + Writer::kBlockBytes, rowStep);
                    }
                    if (b < blocks) {
                        TopUp(reader);
                        TwoColor<Writer>(reader, color, mask, base, at, rowStep);
                        at += Writer::kBlockBytes;
                    }
                    break;
                }
                case FullBlock:
                    for (uint32_t b = 0; b < blocks; ++b, at += Writer::kBlockBytes) {
                        TopUp(reader);
                        FullRow<Writer>(reader, full, base, at, rowStep);
                        FullRow<Writer>(reader, full, base, at + lineStep, rowStep);
                        TopUp(reader);
                        FullRow<Writer>(reader, full, base, at + 2 * lineStep, rowStep);
                        FullRow<Writer>(reader, full, base, at + 3 * lineStep, rowStep);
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
                if (--rowsLeft == 0) goto finished;
                at += bandStep;
                leftInRow = blocksPerRow;
            }
        }
        // Damaged chunk: its bits ended before its blocks. What is left of
        // the frame counts as skipped, as the map already says.
        if (Overrun(reader)) goto finished;
    }
finished:
    readerState = reader;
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
        frameTrees.StoreRecentValues(trees);
        return BitsConsumed(reader);
    }
    BitReader reader;
    StartBitReader(reader, chunk, chunkBytes);
    DecodeWithWriter(reader, frameTrees, d);
    frameTrees.StoreRecentValues(trees);
    return BitsConsumed(reader);
}

uint64_t DecodeVideoFrame(const uint8_t* chunk, uint32_t chunkBytes, uint8_t* trees,
                          DestinationDescriptor* destination) {
    // The switch belongs to the blit library; -1 asks without changing it.
    FrameBitReader variant = QuorbUseMMX(-1) ? FrameBitReader::Wide : FrameBitReader::Plain;
    return DecodeVideoFrameWith(variant, chunk, chunkBytes, trees, destination);
}
