/*
 * Turns frames of palette indices into lists of tree values and, later, into bit streams.
 * ChooseBlocks classifies the blocks; FrameValues joins equal neighbours into runs and emits a
 * type word per run piece, followed by the pixel values of its blocks. CountFrameValues feeds
 * those lists into the counts the trees are built from, and WriteVideoChunk codes the same lists
 * with the finished trees. Both rely on the recent positions noted by FrameValues, so a list must
 * not be reordered or edited in between.
 */
#include "video_coder.h"

#include <cstring>

namespace quorbenc {
namespace {

// Lengths for run indices 59 to 63; smaller indices stand for index + 1.
constexpr uint32_t kRunLengths[5] = {128, 256, 512, 1024, 2048};

struct Block {
    uint8_t pixel[16];  // row by row
};

// Column and row count blocks, not pixels: with width 320, column 2 of row 1 starts at 4 * 320 + 8
// = 1288. Nothing is checked, so the block must lie wholly inside the frame.
Block ReadBlock(const uint8_t* frame, uint32_t width, uint32_t column, uint32_t row) {
    Block block;
    const uint8_t* at = frame + size_t(row) * 4 * width + size_t(column) * 4;
    for (int r = 0; r < 4; ++r) std::memcpy(block.pixel + 4 * r, at + size_t(r) * width, 4);
    return block;
}

// Collects values in stream order with a separate recent state per tree.
struct ValueSink {
    std::vector<VideoValue>* values;
    RecentValues recent[4];

    void Put(VideoTreeIndex tree, uint16_t value) {
        // The position has to be looked up before the update, as it refers to the state before
        // this value. With recent values 5, 0, 0, a 7 is noted as kNotRecent and leaves 7, 5, 0; a
        // following 5 is then noted at position 1.
        int position = FindRecent(recent[tree], value);
        UpdateRecent(recent[tree], value);
        values->push_back(VideoValue{uint8_t(tree), uint8_t(position), value});
    }
};

// Two-colour block: colour pair with the smaller index in the low byte (so a
// pair repeats along an edge whichever side a block starts with), mask bit
// 4r + c set where the pixel is the high byte's colour.
void PutTwoColorBlock(ValueSink& sink, const Block& block) {
    uint8_t first = block.pixel[0], second = block.pixel[0];
    for (uint8_t p : block.pixel) {
        // Keeps the last differing pixel, which is enough because the block holds exactly two
        // colours.
        if (p != first) second = p;
    }
    uint8_t low = first < second ? first : second;
    uint8_t high = first < second ? second : first;
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        // A block starting 9, 9 with 4 everywhere else gives the colour word 0x0904 and the mask
        // 0x0003.
        if (block.pixel[i] == high) mask |= uint16_t(1u << i);
    }
    sink.Put(kColorTree, uint16_t(low | (high << 8)));
    sink.Put(kMaskTree, mask);
}

// Full block: per row first the right half (pixels 2, 3), then the left (0, 1).
void PutFullBlock(ValueSink& sink, const Block& block) {
    for (int r = 0; r < 4; ++r) {
        const uint8_t* row = block.pixel + 4 * r;
        // A row 1, 2, 3, 4 gives 0x0403 and then 0x0201, so a block yields eight values.
        sink.Put(kFullTree, uint16_t(row[2] | (row[3] << 8)));
        sink.Put(kFullTree, uint16_t(row[0] | (row[1] << 8)));
    }
}

}  // namespace

uint32_t RunLength(uint32_t index) { return index < 59 ? index + 1 : kRunLengths[(index - 59) & 7]; }

uint32_t FirstRunIndex(uint32_t length) {
    // The default serves lengths 59 to 127, where 59 is the longest entry that fits.
    uint32_t index = 58;
    if (length >= 128) {
        index = 59;
        while (index < 63 && RunLength(index + 1) <= length) ++index;
    } else if (length < 59) {
        index = length - 1;
    }
    return index;
}

// Takes the longest fitting entry each time: 700 splits into 512, 128, 59 and 1, which are indices
// 61, 59, 58 and 0. A length of 0 gives an empty list.
std::vector<uint8_t> SplitRun(uint32_t length) {
    std::vector<uint8_t> indices;
    while (length > 0) {
        const uint32_t index = FirstRunIndex(length);
        indices.push_back(uint8_t(index));
        length -= RunLength(index);
    }
    return indices;
}

std::vector<BlockChoice> ChooseBlocks(const uint8_t* current, const uint8_t* previous, uint32_t width,
                                      uint32_t height) {
    uint32_t columns = width / 4, rows = height / 4;
    std::vector<BlockChoice> choices;
    choices.reserve(size_t(columns) * rows);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < columns; ++x) {
            Block block = ReadBlock(current, width, x, y);
            if (previous) {
                Block before = ReadBlock(previous, width, x, y);
                // An unchanged block becomes a skip whatever its colours, so this test comes
                // before the colours are counted.
                if (std::memcmp(block.pixel, before.pixel, 16) == 0) {
                    choices.push_back({kSkipBlock, 0});
                    continue;
                }
            }
            uint8_t first = block.pixel[0];
            // An int, so that -1 can mean "none yet" without matching any pixel value.
            int second = -1;
            bool moreThanTwo = false;
            for (uint8_t p : block.pixel) {
                if (p == first || p == second) continue;
                if (second < 0) {
                    second = p;
                } else {
                    moreThanTwo = true;
                    break;
                }
            }
            if (moreThanTwo) {
                choices.push_back({kFullBlock, 0});
            } else if (second >= 0) {
                choices.push_back({kTwoColorBlock, 0});
            } else {
                choices.push_back({kSolidBlock, first});
            }
        }
    }
    return choices;
}

void FrameValues(const uint8_t* current, const uint8_t* previous, uint32_t width, uint32_t height,
                 std::vector<VideoValue>* values) {
    values->clear();
    std::vector<BlockChoice> choices = ChooseBlocks(current, previous, width, height);
    uint32_t columns = width / 4;
    // A new sink per frame starts all four recent states at zero, as the decoder does.
    ValueSink sink{values, {}};
    size_t at = 0;
    while (at < choices.size()) {
        size_t end = at + 1;
        // Solid blocks join only when their colour matches, since one type word carries the colour
        // for the whole run piece. Runs may continue from one row of blocks into the next.
        while (end < choices.size() && choices[end].type == choices[at].type &&
               (choices[at].type != kSolidBlock || choices[end].colour == choices[at].colour))
            ++end;
        // The run in pieces of the table's lengths, longest first.
        for (uint32_t left = uint32_t(end - at); left > 0;) {
            const uint32_t index = FirstRunIndex(left);
            // The type word comes before the values of the blocks it covers. A solid piece of
            // length 3 (index 2) in colour 0x20 gives 3 | 8 | 0x2000 = 0x200B.
            sink.Put(kTypeTree, TypeWord(choices[at].type, index, choices[at].colour));
            const uint32_t n = RunLength(index);
            left -= n;
            if (choices[at].type == kTwoColorBlock || choices[at].type == kFullBlock) {
                for (uint32_t b = 0; b < n; ++b) {
                    uint32_t block = uint32_t(at) + b;
                    Block pixels = ReadBlock(current, width, block % columns, block / columns);
                    if (choices[at].type == kTwoColorBlock) {
                        PutTwoColorBlock(sink, pixels);
                    } else {
                        PutFullBlock(sink, pixels);
                    }
                }
            }
            // Moves on piece by piece, so the next piece reads its own blocks; after the last one
            // it stands at the end of the run.
            at += n;
        }
    }
}

// Adds to the counts without clearing them, so calling it for frame after frame gathers the totals
// of a file.
void CountFrameValues(const std::vector<VideoValue>& values, std::array<WordTreeCounts, 4>& counts) {
    for (const VideoValue& v : values) CountWordValue(counts[v.tree], v.value, v.recent);
}

std::vector<uint8_t> WriteVideoChunk(const std::vector<VideoValue>& values, const VideoTreeSet& trees) {
    BitWriter writer;
    writer.bytes.reserve(values.size() + 16);
    // The trees must come from counts that include these values, or a value may have no code.
    for (const VideoValue& v : values) WriteWordValue(writer, *trees.trees[v.tree], v.value, v.recent);
    std::vector<uint8_t> chunk = FinishBits(writer, 4);
    // A frame whose codes are all empty still gets one word, so that no
    // record is empty and a reader fetching a word ahead stays inside it.
    if (chunk.empty()) chunk.resize(4, 0);
    return chunk;
}

}  // namespace quorbenc
