/*
 * Reads the container and decodes its palette, video and audio chunks, strictly enough to check an
 * encoder's output. ReadFile takes the header, the tables and the four word trees; CutRecord then
 * finds a record's chunks, and each chunk goes to its own decoder. Everything compressed passes
 * through BitReader, whose overrun flag stays set, so the decoders can read on and test it later.
 * Pixels and palette belong to the caller and carry over from record to record.
 */
#include "reference_reader.h"

#include <functional>

namespace reference {
namespace {

// Little-endian. The top byte is widened first, since shifting it as an int could overflow.
uint32_t Word(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Indices 0 to 58 stand for runs of 1 to 59, and 59 to 63 for 128 to 2048. The index must be below
// 64, which the caller's mask ensures.
uint32_t RunLength(uint32_t index) {
    static const uint32_t kLong[5] = {128, 256, 512, 1024, 2048};
    return index < 59 ? index + 1 : kLong[index - 59];
}

// Preorder shape: 1 = node (0-subtree, then 1-subtree), 0 = leaf.
bool ReadShape(BitReader& reader, std::vector<TreeNode>& nodes, const std::function<bool(TreeNode&)>& leaf,
               int depth) {
    // Bounds the recursion and the memory that a malformed tree can take.
    if (depth > 40 || nodes.size() > 70000) return false;
    if (reader.Bit()) {
        // Kept as an index, not a reference, because the recursive calls grow the vector and may
        // move it.
        size_t at = nodes.size();
        nodes.push_back(TreeNode{});
        if (!ReadShape(reader, nodes, leaf, depth + 1)) return false;
        // The 0-subtree begins right after its node, so only the start of the 1-subtree has to be
        // stored.
        nodes[at].one = int32_t(nodes.size());
        return ReadShape(reader, nodes, leaf, depth + 1);
    }
    TreeNode node;
    node.leaf = true;
    // The callback reads the leaf's value from the same reader, directly after the 0 bit that
    // marked the leaf.
    if (!leaf(node)) return false;
    nodes.push_back(node);
    return !reader.overrun;
}

const TreeNode& Walk(BitReader& reader, const std::vector<TreeNode>& nodes) {
    // A tree that is a single leaf uses no bits. Past the end of the data Bit() gives 0, so the
    // walk still comes down to a leaf.
    size_t at = 0;
    while (!nodes[at].leaf) at = reader.Bit() ? size_t(nodes[at].one) : at + 1;
    return nodes[at];
}

}  // namespace

uint32_t BitReader::Bit() {
    // Past the end the position stays put and zeros come back; callers learn of it from overrun
    // alone.
    if (position >= uint64_t(size) * 8) {
        overrun = true;
        return 0;
    }
    // Lowest bit of each byte first: 0x01 gives a 1 and then seven zeros.
    uint32_t bit = (data[position / 8] >> (position % 8)) & 1;
    ++position;
    return bit;
}

uint32_t BitReader::Bits(uint32_t n) {
    uint32_t value = 0;
    // The first bit read is the lowest: 1, 0, 1 makes 5.
    for (uint32_t i = 0; i < n; ++i) value |= Bit() << i;
    return value;
}

bool ReadByteTree(BitReader& reader, ByteTree* tree) {
    tree->nodes.clear();
    bool ok = ReadShape(reader, tree->nodes, [&](TreeNode& node) {
        node.value = uint16_t(reader.Bits(8));
        return true;
    }, 0);
    // The shape is followed by one 0 bit. A read past the end also gives 0, so overrun has to be
    // tested as well.
    return ok && reader.Bit() == 0 && !reader.overrun;
}

uint8_t DecodeByte(BitReader& reader, const ByteTree& tree) { return uint8_t(Walk(reader, tree.nodes).value); }

uint16_t DecodeWord(BitReader& reader, const WordTree& tree, Recent& recent) {
    const TreeNode& leaf = Walk(reader, tree.nodes);
    // A leaf with a recent slot stands for whatever word that slot holds now, not for its own
    // value.
    uint16_t value = leaf.recent >= 0 ? recent.value[leaf.recent] : leaf.value;
    // A repeat of the newest word changes nothing; another is put in front and the oldest drops
    // out. From 5, 7, 9, decoding 7 through slot 1 gives 7, 5, 7: the older copy is not removed.
    if (value != recent.value[0]) {
        recent.value[2] = recent.value[1];
        recent.value[1] = recent.value[0];
        recent.value[0] = value;
    }
    return value;
}

namespace {

// low and high belong to the caller and outlive one tree, so a later tree can reuse the sub-trees
// of an earlier one.
bool ReadWordTree(BitReader& reader, WordTree* tree, ByteTree& low, ByteTree& high, bool& haveLow,
                  bool& haveHigh, std::string* error) {
    tree->present = reader.Bit();
    // An absent tree takes just this one bit.
    if (!tree->present) return true;
    if (reader.Bit()) {
        if (!ReadByteTree(reader, &low)) return Fail(error, "bad low sub-tree");
        haveLow = true;
    }
    if (reader.Bit()) {
        if (!ReadByteTree(reader, &high)) return Fail(error, "bad high sub-tree");
        haveHigh = true;
    }
    if (!haveLow || !haveHigh) return Fail(error, "sub-tree reused before any was written");
    // Three 16-bit values that mark leaves: the leaf whose value equals codes[k] becomes the one
    // for recent slot k.
    for (int k = 0; k < 3; ++k) tree->codes[k] = uint16_t(reader.Bits(16));
    std::vector<uint8_t> seen(65536, 0);
    std::array<bool, 3> matched{};
    bool duplicate = false;
    bool ok = ReadShape(reader, tree->nodes, [&](TreeNode& node) {
        uint16_t v = uint16_t(DecodeByte(reader, low) | (DecodeByte(reader, high) << 8));
        if (seen[v]) duplicate = true;
        seen[v] = 1;
        node.value = v;
        for (int k = 0; k < 3; ++k) {
            if (tree->codes[k] == v) {
                node.recent = k;
                matched[k] = true;
                // If two codes are equal, the leaf goes to the first, and the second counts as
                // unmatched.
                break;
            }
        }
        tree->leaves++;
        return true;
    }, 0);
    if (!ok || reader.overrun) return Fail(error, "bad tree structure");
    if (duplicate) return Fail(error, "two leaves with the same value");
    if (reader.Bit() != 0) return Fail(error, "end bit of a tree is not 0");
    // An unmatched code is recorded for the caller, not treated as an error.
    tree->anyCodeUnmatched = !(matched[0] && matched[1] && matched[2]);
    return true;
}

}  // namespace

bool ReadTreeBlock(const uint8_t* block, size_t size, std::array<WordTree, 4>* trees, uint64_t* bitsUsed,
                   std::string* error) {
    // One reader runs through all four trees, which follow each other without alignment.
    // DecodeVideo uses them as masks, colours, full pixels and block types, in that order.
    BitReader reader{block, size};
    ByteTree low, high;
    bool haveLow = false, haveHigh = false;
    for (int i = 0; i < 4; ++i) {
        if (!ReadWordTree(reader, &(*trees)[i], low, high, haveLow, haveHigh, error)) return false;
    }
    *bitsUsed = reader.position;
    // From the last tree to the end of the block, all bits must be 0.
    for (uint64_t bit = reader.position; bit < uint64_t(size) * 8; ++bit) {
        if ((block[bit / 8] >> (bit % 8)) & 1) return Fail(error, "tree block padding is not zero");
    }
    return true;
}

bool ReadFile(const std::vector<uint8_t>& bytes, uint64_t base, File* file, std::string* error) {
    // base is where the file starts within bytes; its header takes 104 bytes.
    if (bytes.size() < base + 104) return Fail(error, "no room for the header");
    const uint8_t* h = bytes.data() + base;
    if (Word(h) != 0x32425251u) return Fail(error, "bad magic");
    file->width = Word(h + 4);
    file->height = Word(h + 8);
    file->frames = Word(h + 12);
    file->flags = Word(h + 20);
    for (int t = 0; t < 7; ++t) {
        file->audioSize[t] = Word(h + 24 + 4 * t);
        file->audioRate[t] = Word(h + 72 + 4 * t);
    }
    file->treeBlockSize = Word(h + 52);
    for (int i = 0; i < 4; ++i) file->treeSize[i] = Word(h + 56 + 4 * i);
    file->reserved = Word(h + 100);
    // Flag bit 0 adds the ring frame's record after the ordinary ones. The count is 64 bits wide
    // so that 5 * n can't wrap.
    uint64_t n = uint64_t(file->frames) + (file->flags & 1);
    uint64_t tables = base + 104;
    // Each record has a 4-byte size and a 1-byte type, all sizes first. With 10 records the types
    // start 40 bytes into the tables and the tree block 50.
    if (bytes.size() < tables + 5 * n + file->treeBlockSize) return Fail(error, "tables or tree block cut off");
    file->frameSizes.resize(n);
    file->frameTypes.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        file->frameSizes[i] = Word(bytes.data() + tables + 4 * i);
        file->frameTypes[i] = bytes[tables + 4 * n + i];
    }
    const uint8_t* block = bytes.data() + tables + 5 * n;
    if (!ReadTreeBlock(block, file->treeBlockSize, &file->trees, &file->treeBitsUsed, error)) return false;
    uint64_t at = tables + 5 * n + file->treeBlockSize;
    file->recordOffsets.clear();
    // Records lie end to end without stored offsets, so each start is the sum of the sizes before
    // it.
    for (uint64_t i = 0; i < n; ++i) {
        file->recordOffsets.push_back(at);
        at += file->frameSizes[i];
    }
    if (at > bytes.size()) return Fail(error, "records run past the end");
    return true;
}

// Gives chunk positions as offsets into bytes, with 0 for absent. Type bit 0 announces a palette
// and bits 1 to 7 the tracks 0 to 6, so 0x05 means a palette and track 1.
bool CutRecord(const std::vector<uint8_t>& bytes, const File& file, uint32_t record, Chunks* chunks,
               std::string* error) {
    uint64_t at = file.recordOffsets[record];
    uint64_t end = at + file.frameSizes[record];
    uint8_t type = file.frameTypes[record];
    *chunks = Chunks{};
    if (type & 1) {
        chunks->palette = at;
        // The palette's first byte is its length in 4-byte words, itself included.
        at += 4 * uint64_t(bytes[at]);
        if (bytes[chunks->palette] == 0 || at > end) return Fail(error, "palette chunk length out of place");
    }
    for (int t = 0; t < 7; ++t) {
        if (!(type & (2 << t))) continue;
        if (at + 4 > end) return Fail(error, "audio chunk past the record");
        chunks->audio[t] = at;
        uint32_t length = Word(bytes.data() + at);
        // The length word counts its own 4 bytes, so less than 4 can't be right.
        if (length < 4 || length % 4 || at + length > end) return Fail(error, "audio chunk length out of place");
        at += length;
    }
    // Video has no length of its own; it is what remains of the record.
    chunks->video = at;
    chunks->end = end;
    return true;
}

bool DecodePalette(const uint8_t* chunk, size_t size, std::array<uint8_t, 768>& palette, std::string* error) {
    // Spreads 0 to 63 over 0 to 255 by repeating the top two bits at the bottom: 32 gives 128 + 2
    // = 130, 63 gives 255.
    auto level = [](uint8_t x) { return uint8_t(((x & 63) << 2) | ((x & 63) >> 4)); };
    // Copies take their colours from the palette as it was before this chunk, so entries already
    // rewritten don't affect them.
    std::array<uint8_t, 768> before = palette;
    size_t at = 1;
    uint32_t i = 0;
    while (i < 256) {
        if (at >= size) return Fail(error, "palette commands run past the chunk");
        uint8_t c = chunk[at++];
        // The top bits choose the command: 1 keeps up to 128 entries, 01 copies up to 64, and 00
        // starts a new colour with c itself as the red level.
        if (c & 0x80) {
            uint32_t n = (c & 0x7F) + 1u;
            if (i + n > 256) return Fail(error, "keep run past entry 255");
            i += n;  // entries keep their colours
        } else if (c & 0x40) {
            uint32_t n = (c & 0x3F) + 1u;
            if (at >= size) return Fail(error, "copy source missing");
            uint32_t s = chunk[at++];
            if (i + n > 256 || s + n > 256) return Fail(error, "copy run past entry 255");
            for (uint32_t k = 0; k < n; ++k)
                for (int ch = 0; ch < 3; ++ch) palette[3 * (i + k) + ch] = before[3 * (s + k) + ch];
            i += n;
        } else {
            if (at + 2 > size) return Fail(error, "new colour cut off");
            uint8_t g = chunk[at++], b = chunk[at++];
            if (g > 63 || b > 63) return Fail(error, "level above 63");
            palette[3 * i] = level(c);
            palette[3 * i + 1] = level(g);
            palette[3 * i + 2] = level(b);
            ++i;
        }
    }
    for (; at < size; ++at) {
        if (chunk[at]) return Fail(error, "palette chunk padding is not zero");
    }
    return true;
}

bool DecodeVideo(const uint8_t* chunk, size_t size, const File& file, std::vector<uint8_t>& pixels,
                 uint64_t* bitsUsed, std::string* error) {
    BitReader reader{chunk, size};
    // The recent words start afresh with every chunk, unlike the pixels.
    std::array<Recent, 4> recent{};
    // Only whole blocks are coded. A picture less than 4 wide has none, so px never divides by
    // zero columns.
    uint32_t columns = file.width / 4, blocks = columns * (file.height / 4);
    uint32_t b = 0;
    auto px = [&](uint32_t block, int c, int r) -> uint8_t& {
        // Blocks run left to right, then down: with 4 columns, block 5 starts at x = 4, y = 4.
        uint32_t x = (block % columns) * 4 + c, y = (block / columns) * 4 + r;
        return pixels[size_t(y) * file.width + x];
    };
    while (b < blocks) {
        uint16_t word = DecodeWord(reader, file.trees[3], recent[3]);
        // Bits 0 and 1 are the type, 2 to 7 the run index, and the high byte a colour for type 3.
        // 0x2A07 is type 3 with index 1: two blocks filled with 0x2A.
        uint32_t type = word & 3, n = RunLength((word >> 2) & 63);
        if (b + n > blocks) return Fail(error, "run passes the last block");
        // Type 2 has no branch below, so its blocks keep the pixels of the record before.
        for (uint32_t k = 0; k < n; ++k, ++b) {
            if (type == 0) {
                uint16_t colours = DecodeWord(reader, file.trees[1], recent[1]);
                uint16_t mask = DecodeWord(reader, file.trees[0], recent[0]);
                // Bit 0 is the top left pixel, going along the rows; a set bit takes the high
                // byte's colour, a clear one the low byte's.
                for (int i = 0; i < 16; ++i)
                    px(b, i % 4, i / 4) = uint8_t((mask >> i) & 1 ? colours >> 8 : colours & 0xFF);
            } else if (type == 1) {
                for (int r = 0; r < 4; ++r) {
                    // The right half of a row comes first: a holds columns 2 and 3, bb columns 0
                    // and 1.
                    uint16_t a = DecodeWord(reader, file.trees[2], recent[2]);
                    uint16_t bb = DecodeWord(reader, file.trees[2], recent[2]);
                    px(b, 0, r) = uint8_t(bb);
                    px(b, 1, r) = uint8_t(bb >> 8);
                    px(b, 2, r) = uint8_t(a);
                    px(b, 3, r) = uint8_t(a >> 8);
                }
            } else if (type == 3) {
                for (int i = 0; i < 16; ++i) px(b, i % 4, i / 4) = uint8_t(word >> 8);
            }
        }
        // Checking once a run is enough, since missing bits read as 0 and the run's length is
        // already bounded.
        if (reader.overrun) return Fail(error, "video chunk ends before its blocks");
    }
    *bitsUsed = reader.position;
    return true;
}

bool DecodeAudio(const uint8_t* chunk, size_t size, uint32_t rateWord, std::vector<uint8_t>* pcm,
                 std::string* error) {
    uint32_t length = Word(chunk);
    if (length != size) return Fail(error, "audio length word differs from the chunk");
    bool stereo = rateWord & 0x10000000u, sixteen = rateWord & 0x20000000u;
    // Without the top bit of the rate word, the chunk is plain PCM after its length.
    if (!(rateWord & 0x80000000u)) {
        pcm->assign(chunk + 4, chunk + size);
        return true;
    }
    uint32_t decoded = Word(chunk + 4);
    BitReader reader{chunk + 8, size - 8};
    if (!reader.Bit()) return Fail(error, "data-present bit is 0");
    if (bool(reader.Bit()) != stereo || bool(reader.Bit()) != sixteen)
        return Fail(error, "chunk format bits differ from the rate word");
    // 1, 2 or 4 bytes for one sample of every channel; each of these bytes has its own tree.
    uint32_t frameBytes = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    std::array<ByteTree, 4> trees;
    for (uint32_t t = 0; t < frameBytes; ++t) {
        if (!reader.Bit()) return Fail(error, "tree flag bit is 0");
        if (!ReadByteTree(reader, &trees[t])) return Fail(error, "bad audio tree");
    }
    if (decoded % frameBytes) return Fail(error, "decoded size is not whole sample frames");
    pcm->assign(decoded, 0);
    if (decoded == 0) return true;
    // The first sample frame is stored whole, last byte first: 16-bit stereo fills bytes 3, 2, 1,
    // 0.
    for (uint32_t k = frameBytes; k-- > 0;) (*pcm)[k] = uint8_t(reader.Bits(8));
    for (uint32_t at = frameBytes; at < decoded; at += frameBytes) {
        uint8_t* now = pcm->data() + at;
        const uint8_t* before = now - frameBytes;
        if (!sixteen) {
            // Each byte is a difference from the same channel one frame earlier and wraps at 256:
            // 250 + 10 gives 4.
            for (uint32_t c = 0; c < frameBytes; ++c) now[c] = uint8_t(before[c] + DecodeByte(reader, trees[c]));
        } else {
            for (uint32_t c = 0; c < frameBytes / 2; ++c) {
                // Two statements fix the reading order, low byte before high.
                uint32_t lowDelta = DecodeByte(reader, trees[2 * c]);
                uint32_t highDelta = DecodeByte(reader, trees[2 * c + 1]);
                uint32_t v = before[2 * c] | (before[2 * c + 1] << 8);
                // Added as one 16-bit number so that the low byte carries: 0x00FF plus a low delta
                // of 1 gives 0x0100.
                v = (v + lowDelta + (highDelta << 8)) & 0xFFFF;
                now[2 * c] = uint8_t(v);
                now[2 * c + 1] = uint8_t(v >> 8);
            }
        }
    }
    if (reader.overrun) return Fail(error, "audio bits run past the chunk");
    // The position never moves past the end, so this can't go below zero. 41 bits take 6 bytes; 8
    // bytes of data leave 2, which passes.
    if (size - 8 - (reader.position + 7) / 8 >= 4) return Fail(error, "audio chunk padded by more than 3 bytes");
    return true;
}

}  // namespace reference
