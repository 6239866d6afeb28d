#include "video_check.h"

#include "decode/bit_reader.h"
#include "decode/video_frame.h"
#include "decode/video_trees.h"
#include "decode/word_decode.h"

namespace {

const char* const kTreeNames[VideoTreeCount] = {"MaskTree", "ColorTree", "FullTree", "TypeTree"};

// A tree the tree block marks absent keeps its recent values in the shared
// scratch words, outside every tree's array.
bool Absent(uint8_t* trees, uint32_t tree) { return RecentRecord(trees, tree)[1] == AbsentTreeScratchOffset + 4; }

}  // namespace

std::string CheckVideoChunk(const uint8_t* chunk, uint32_t bytes, uint8_t* trees, uint32_t blocks) {
    if (!trees || blocks == 0) return {};
    ResetRecentValues(trees);
    VideoTree tree[VideoTreeCount];
    for (uint32_t i = 0; i < VideoTreeCount; ++i) tree[i] = OpenVideoTree(trees, i);
    bool used[VideoTreeCount] = {};
    BitReader reader;
    StartBitReader(reader, chunk, bytes);
    uint32_t reached = 0;
    while (reached < blocks) {
        used[TypeTree] = true;
        uint32_t word = DecodeWord(reader, tree[TypeTree]);
        uint32_t run = RunLengthTable[(word >> 2) & 63];
        if (run > blocks - reached) run = blocks - reached;
        switch (word & 3) {
            case TwoColorBlock:
                used[ColorTree] = used[MaskTree] = true;
                for (uint32_t b = 0; b < run; ++b) {
                    DecodeWord(reader, tree[ColorTree]);
                    DecodeWord(reader, tree[MaskTree]);
                }
                break;
            case FullBlock:
                used[FullTree] = true;
                for (uint32_t v = 0; v < 8 * run; ++v) DecodeWord(reader, tree[FullTree]);
                break;
            default:  // skipped and solid blocks carry no data
                break;
        }
        reached += run;
        // Past the chunk only zero bits come; a damaged chunk could make
        // runs of one block for ever, so the walk ends here.
        if (Overrun(reader)) break;
    }
    std::string fault;
    if (Overrun(reader))
        fault = "the video chunk ends before its data (" + std::to_string(BitsConsumed(reader)) + " bits needed by " +
                std::to_string(reached) + " of " + std::to_string(blocks) + " blocks, the chunk has " +
                std::to_string(uint64_t(bytes) * 8) + ")";
    for (uint32_t i = 0; i < VideoTreeCount; ++i) {
        if (!used[i] || !Absent(trees, i)) continue;
        if (!fault.empty()) fault += "; ";
        fault += std::string("its runs take values from ") + kTreeNames[i] + ", which the file does not have";
    }
    ResetRecentValues(trees);
    return fault;
}
