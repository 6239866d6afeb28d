// Test fixtures are written bit by bit: a least-significant-bit-first
// writer and helpers that describe trees the way the tree block and the
// audio chunks carry them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t bitCount = 0;

    void Put(uint32_t value, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            if (bitCount % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(1u << (bitCount % 8));
            ++bitCount;
        }
    }
    void PutBits(const std::string& code) {
        for (char c : code) Put(c == '1', 1);
    }
    // Pads with zero bytes to a multiple of `multiple` bytes.
    void Pad(size_t multiple) {
        while (bytes.size() % multiple) bytes.push_back(0);
        bitCount = bytes.size() * 8;
    }
};

// A tree shape in preorder: kNode for an inner node, else a leaf value.
constexpr int32_t kNode = -1;
using TreeShape = std::vector<int32_t>;

// A shape over the given leaf values, in order, each node's values split
// where middle(values, from, to) says.
template <class Middle>
void AppendSplit(TreeShape& shape, const std::vector<int32_t>& values, size_t from, size_t to, Middle middle) {
    if (to - from == 1) {
        shape.push_back(values[from]);
        return;
    }
    const size_t at = middle(values, from, to);
    shape.push_back(kNode);
    AppendSplit(shape, values, from, at, middle);
    AppendSplit(shape, values, at, to, middle);
}

// Balanced: every node splits its values in halves.
inline TreeShape Balanced(const std::vector<int32_t>& values) {
    TreeShape shape;
    AppendSplit(shape, values, 0, values.size(),
                [](const std::vector<int32_t>&, size_t from, size_t to) { return from + (to - from) / 2; });
    return shape;
}

// Lopsided: every node splits its values at a point drawn from them, so
// codes run from a few bits to far past both levels of a tree's tables.
inline TreeShape Lopsided(const std::vector<int32_t>& values) {
    TreeShape shape;
    AppendSplit(shape, values, 0, values.size(), [](const std::vector<int32_t>& v, size_t from, size_t to) {
        const uint32_t draw = (uint32_t(v[from]) * 2654435761u) ^ uint32_t(to - from) * 40503u;
        return from + 1 + (draw >> 7) % (to - from - 1);
    });
    return shape;
}

// Code bits ('0'/'1', first bit first) of every leaf; the first leaf with a
// value wins.
inline size_t CollectCodes(const TreeShape& shape, size_t at, const std::string& prefix,
                           std::map<int32_t, std::string>& codes) {
    if (shape[at] != kNode) {
        codes.emplace(shape[at], prefix);
        return at + 1;
    }
    size_t next = CollectCodes(shape, at + 1, prefix + "0", codes);
    return CollectCodes(shape, next, prefix + "1", codes);
}
inline std::map<int32_t, std::string> Codes(const TreeShape& shape) {
    std::map<int32_t, std::string> codes;
    CollectCodes(shape, 0, "", codes);
    return codes;
}

// A ByteTree description, end bit included.
inline void WriteByteTree(BitWriter& out, const TreeShape& shape) {
    for (int32_t item : shape) {
        if (item == kNode) {
            out.Put(1, 1);
        } else {
            out.Put(0, 1);
            out.Put(uint32_t(item), 8);
        }
    }
    out.Put(0, 1);
}

struct WordTreeLayout {
    bool present = true;
    bool writeLow = true, writeHigh = true;
    TreeShape low, high;  // the sub-trees that code the leaf values
    uint16_t recentCodes[3] = {0, 0, 0};
    TreeShape shape;  // leaf values are decoded values
};

// A WordTree description; leaf values are coded with lowCodes/highCodes,
// the sub-trees in force (written by this tree or an earlier one).
inline void WriteWordTree(BitWriter& out, const WordTreeLayout& layout, const TreeShape& lowInForce,
                          const TreeShape& highInForce) {
    out.Put(layout.present, 1);
    if (!layout.present) return;
    out.Put(layout.writeLow, 1);
    if (layout.writeLow) WriteByteTree(out, layout.low);
    out.Put(layout.writeHigh, 1);
    if (layout.writeHigh) WriteByteTree(out, layout.high);
    for (uint16_t code : layout.recentCodes) out.Put(code, 16);
    auto lowCodes = Codes(layout.writeLow ? layout.low : lowInForce);
    auto highCodes = Codes(layout.writeHigh ? layout.high : highInForce);
    for (int32_t item : layout.shape) {
        if (item == kNode) {
            out.Put(1, 1);
        } else {
            out.Put(0, 1);
            out.PutBits(lowCodes.at(item & 0xFF));
            out.PutBits(highCodes.at((item >> 8) & 0xFF));
        }
    }
    out.Put(0, 1);
}

// Sub-trees that code every byte value that occurs in the shape.
inline WordTreeLayout MakeWordTree(const TreeShape& shape, uint16_t r0 = 0xFFF0, uint16_t r1 = 0xFFF1,
                                 uint16_t r2 = 0xFFF2) {
    WordTreeLayout layout;
    std::map<int32_t, bool> lows, highs;
    for (int32_t item : shape)
        if (item != kNode) {
            lows[item & 0xFF] = true;
            highs[(item >> 8) & 0xFF] = true;
        }
    std::vector<int32_t> lowValues, highValues;
    for (auto& [v, _] : lows) lowValues.push_back(v);
    for (auto& [v, _] : highs) highValues.push_back(v);
    layout.low = Balanced(lowValues);
    layout.high = Balanced(highValues);
    layout.recentCodes[0] = r0;
    layout.recentCodes[1] = r1;
    layout.recentCodes[2] = r2;
    layout.shape = shape;
    return layout;
}

// Words of a shape: one per node or leaf.
// A compressed audio chunk around a finished bit stream: the length word,
// the decoded size, then the stream (already padded to 4 bytes).
inline std::vector<uint8_t> CompressedAudioChunk(const BitWriter& stream, uint32_t decodedSize) {
    std::vector<uint8_t> chunk(8);
    uint32_t length = uint32_t(stream.bytes.size() + 8);
    std::memcpy(chunk.data(), &length, 4);
    std::memcpy(chunk.data() + 4, &decodedSize, 4);
    chunk.insert(chunk.end(), stream.bytes.begin(), stream.bytes.end());
    return chunk;
}

inline uint32_t TreeSizeFor(const TreeShape& shape) { return uint32_t(shape.size()) * 4 + 12; }
