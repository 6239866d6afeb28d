// Frames for the decoder tests: a list of runs is both written as a video
// chunk with our own trees and painted by a plain model, so the decoder's
// pixels can be compared with what the runs mean.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "bit_writer.h"
#include "decode/destination.h"
#include "decode/video_frame.h"
#include "tree_fixture.h"

struct BlockRun {
    uint32_t type;      // BlockType
    uint32_t lengthIndex;
    uint8_t solidColor;
    std::vector<uint16_t> values;  // two-colour: colour, mask per block; full: 8 per block
};

inline uint16_t TypeWord(const BlockRun& run) {
    return uint16_t(run.type | (run.lengthIndex << 2) | (run.solidColor << 8));
}

// Trees holding every value the runs use, plus `extra` leaves per tree;
// balanced unless a shape maker is given, which gets each tree's values
// (ascending) with how often the runs use them.
using TreeShapeMaker = TreeShape (*)(const std::vector<int32_t>& values, const std::map<int32_t, uint64_t>& uses);

struct FrameCodec {
    TreeBlockFixture trees;
    std::map<int32_t, std::string> codes[4];

    // Recent-value codes of each tree are chosen among values no leaf uses.
    explicit FrameCodec(const std::vector<BlockRun>& runs, const std::set<int32_t> (&extra)[4] = {},
                        TreeShapeMaker makeShape = nullptr) {
        std::set<int32_t> values[4];
        std::map<int32_t, uint64_t> uses[4];
        for (int i = 0; i < 4; ++i) values[i] = extra[i];
        for (const BlockRun& run : runs) {
            values[TypeTree].insert(TypeWord(run));
            ++uses[TypeTree][TypeWord(run)];
            if (run.type != FullBlock && run.type != TwoColorBlock) continue;
            for (size_t i = 0; i < run.values.size(); ++i) {
                int tree = run.type == FullBlock ? FullTree : (i % 2 == 0 ? ColorTree : MaskTree);
                values[tree].insert(run.values[i]);
                ++uses[tree][run.values[i]];
            }
        }
        WordTreeLayout layouts[4];
        for (int i = 0; i < 4; ++i) {
            if (values[i].empty()) values[i].insert(0x4242);
            std::vector<uint16_t> unused;
            for (uint32_t v = 0xFFFF; unused.size() < 3; --v)
                if (!values[i].count(int32_t(v))) unused.push_back(uint16_t(v));
            std::vector<int32_t> list(values[i].begin(), values[i].end());
            TreeShape shape = makeShape ? makeShape(list, uses[i]) : Balanced(list);
            layouts[i] = MakeWordTree(shape, unused[0], unused[1], unused[2]);
            codes[i] = Codes(layouts[i].shape);
        }
        trees = MakeTrees(layouts);
    }

    std::vector<uint8_t> Chunk(const std::vector<BlockRun>& runs, uint64_t* bitCount = nullptr) {
        BitWriter out;
        for (const BlockRun& run : runs) {
            out.PutBits(codes[TypeTree].at(TypeWord(run)));
            for (size_t i = 0; i < run.values.size(); ++i) {
                uint32_t tree = run.type == FullBlock ? FullTree : (i % 2 == 0 ? ColorTree : MaskTree);
                out.PutBits(codes[tree].at(run.values[i]));
            }
        }
        if (bitCount) *bitCount = out.bitCount;
        out.Pad(4);
        return out.bytes;
    }
};

// The frame as palette indices, decoded rows top to bottom; cells never
// written stay -1.
struct ModelFrame {
    uint32_t width, height;
    std::vector<int32_t> pixels;

    ModelFrame(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h, -1) {}

    void Paint(const std::vector<BlockRun>& runs) {
        const uint32_t perRow = width / 4, total = perRow * (height / 4);
        uint32_t block = 0;
        for (const BlockRun& run : runs) {
            uint32_t n = RunLengthTable[run.lengthIndex];
            for (uint32_t b = 0; b < n && block < total; ++b, ++block) {
                uint32_t bx = (block % perRow) * 4, by = (block / perRow) * 4;
                for (uint32_t r = 0; r < 4; ++r)
                    for (uint32_t c = 0; c < 4; ++c) {
                        int32_t value = -2;
                        if (run.type == TwoColorBlock) {
                            uint16_t colors = run.values[2 * b], mask = run.values[2 * b + 1];
                            value = (mask >> (4 * r + c)) & 1 ? colors >> 8 : colors & 0xFF;
                        } else if (run.type == FullBlock) {
                            uint16_t a = run.values[8 * b + 2 * r], bb = run.values[8 * b + 2 * r + 1];
                            uint8_t row[4] = {uint8_t(bb), uint8_t(bb >> 8), uint8_t(a), uint8_t(a >> 8)};
                            value = row[c];
                        } else if (run.type == SolidBlock) {
                            value = run.solidColor;
                        }
                        if (value != -2) pixels[(by + r) * width + bx + c] = value;
                    }
            }
        }
    }
};

// Where the model's pixels land in a caller's buffer.
struct BufferGeometry {
    int32_t x = 0, y = 0, pitch = 0, bufferHeight = 0;
    bool sixteen = false, bottomUp = false, doubled = false, interlaced = false;
};

inline std::vector<uint8_t> ExpectedBuffer(const ModelFrame& model, const BufferGeometry& g,
                                           const std::vector<uint8_t>& before, const uint16_t* table) {
    std::vector<uint8_t> buffer = before;
    const int pixelBytes = g.sixteen ? 2 : 1;
    for (uint32_t row = 0; row < model.height; ++row) {
        for (int copy = 0; copy < (g.doubled ? 2 : 1); ++copy) {
            int32_t line = g.doubled ? 2 * row + copy : (g.interlaced ? 2 * row : row);
            int32_t bufferRow = g.bottomUp ? g.bufferHeight - g.y - 1 - line : g.y + line;
            for (uint32_t col = 0; col < model.width; ++col) {
                int32_t index = model.pixels[row * model.width + col];
                if (index < 0) continue;
                size_t at = size_t(bufferRow) * g.pitch + (g.x + col) * pixelBytes;
                if (g.sixteen) {
                    buffer[at] = uint8_t(table[index]);
                    buffer[at + 1] = uint8_t(table[index] >> 8);
                } else {
                    buffer[at] = uint8_t(index);
                }
            }
        }
    }
    return buffer;
}

// A zeroed handle with what QuorbSetDestination reads.
inline Quorb MakeHandle(uint32_t width, uint32_t storedHeight, uint32_t openFlags = 0) {
    Quorb handle;
    std::memset(&handle, 0, sizeof handle);
    handle.Width = width;
    handle.OpenFlags = openFlags;
    handle.Height = (openFlags & QUORB_OPEN_SCALING_MASK) ? storedHeight * 2 : storedHeight;
    return handle;
}
