// A plain, slow reader of the file format used to check the encoder on its
// own: it parses every structure bit by bit and fails loudly (ok = false)
// on anything out of place, where the player's decoder would trust the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct BitReader {
    const uint8_t* data;
    size_t size;
    uint64_t position = 0;  // in bits
    bool overrun = false;

    uint32_t Bit();
    uint32_t Bits(uint32_t n);
};

struct TreeNode {
    bool leaf = false;
    int recent = -1;     // recent-value leaf k, or -1 for a literal
    uint16_t value = 0;  // decoded value of a leaf
    int32_t one = -1;    // index of the 1-child of a node (the 0-child follows it)
};

struct ByteTree {
    std::vector<TreeNode> nodes;
};

struct WordTree {
    bool present = false;
    std::array<uint16_t, 3> codes{};
    std::vector<TreeNode> nodes;
    uint32_t leaves = 0;
    bool anyCodeUnmatched = false;
};

bool ReadByteTree(BitReader& reader, ByteTree* tree);
uint8_t DecodeByte(BitReader& reader, const ByteTree& tree);

struct Recent {
    uint16_t value[3] = {0, 0, 0};
};
uint16_t DecodeWord(BitReader& reader, const WordTree& tree, Recent& recent);

struct File {
    uint32_t width = 0, height = 0, frames = 0, flags = 0, treeBlockSize = 0;
    std::array<uint32_t, 7> audioSize{}, audioRate{};
    std::array<uint32_t, 4> treeSize{};
    uint32_t reserved = 0;
    std::vector<uint32_t> frameSizes;
    std::vector<uint8_t> frameTypes;
    std::array<WordTree, 4> trees;
    uint64_t treeBitsUsed = 0;
    std::vector<uint64_t> recordOffsets;  // from the start of the bytes
};

struct Chunks {
    uint64_t palette = 0;  // 0: none (offsets are never 0 inside a record area)
    std::array<uint64_t, 7> audio{};
    uint64_t video = 0, end = 0;
};

// Parses the four trees of a tree block; bitsUsed receives their length.
bool ReadTreeBlock(const uint8_t* block, size_t size, std::array<WordTree, 4>* trees, uint64_t* bitsUsed,
                   std::string* error);

// Parses header, tables and tree block; error says what is wrong.
bool ReadFile(const std::vector<uint8_t>& bytes, uint64_t base, File* file, std::string* error);
bool CutRecord(const std::vector<uint8_t>& bytes, const File& file, uint32_t record, Chunks* chunks,
               std::string* error);
// Applies a palette chunk to palette (768 bytes).
bool DecodePalette(const uint8_t* chunk, size_t size, std::array<uint8_t, 768>& palette, std::string* error);
// Decodes one video chunk into pixels (width x height, kept between frames).
// bitsUsed receives the bits the frame took.
bool DecodeVideo(const uint8_t* chunk, size_t size, const File& file, std::vector<uint8_t>& pixels,
                 uint64_t* bitsUsed, std::string* error);
// PCM of one audio chunk of a track with the given rate word.
bool DecodeAudio(const uint8_t* chunk, size_t size, uint32_t rateWord, std::vector<uint8_t>* pcm,
                 std::string* error);

}  // namespace reference
