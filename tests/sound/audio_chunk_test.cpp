/*
 * Encodes known PCM into compressed chunks, decodes them into a ring buffer and compares the
 * result with a separately computed ring. Deltas turns PCM into byte differences between frames,
 * EncodeChunk gives each byte position of a frame its own code tree, and RingAfter works out the
 * expected bytes. Rings start filled with a marker such as 0x5A or 0xEE, so a write outside the
 * intended range shows up as well as a wrong sample. Other tests build chunks by hand or damage
 * them, and check the size calculation and the plain copy.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "quorb/quorb.h"
#include "sound/audio_chunk.h"
#include "tests/decode/bit_writer.h"

#include <cstring>

namespace {

struct AudioFormat {
    const char* name;
    bool stereo, sixteen;
    // Gives 1, 2, 2 or 4 bytes. This is also the number of code trees in a chunk, one for each
    // byte of a frame.
    uint32_t FrameBytes() const { return (stereo ? 2 : 1) * (sixteen ? 2 : 1); }
};

// Delta bytes of every frame after the first, per tree, in decoding order.
std::vector<std::vector<uint8_t>> Deltas(const AudioFormat& format, const std::vector<uint8_t>& pcm) {
    uint32_t fs = format.FrameBytes(), channels = format.stereo ? 2 : 1;
    std::vector<std::vector<uint8_t>> perFrame;
    // Starts at the second frame, since the first is stored as it is. A partial frame at the end
    // is dropped, and PCM of one frame or less gives no deltas.
    for (size_t f = fs; f + fs <= pcm.size(); f += fs) {
        std::vector<uint8_t> d;
        for (uint32_t c = 0; c < channels; ++c) {
            if (format.sixteen) {
                uint16_t now = uint16_t(pcm[f + 2 * c] | pcm[f + 2 * c + 1] << 8);
                uint16_t before = uint16_t(pcm[f - fs + 2 * c] | pcm[f - fs + 2 * c + 1] << 8);
                // The subtraction covers the whole sample so that a borrow crosses its bytes:
                // 0x0100 - 0x00FF is 0x0001, giving bytes 01 and 00. Subtracting byte by byte
                // would give 01 and 01.
                uint16_t delta = uint16_t(now - before);
                // Low byte first, so channel c uses tree 2c for its low byte and 2c + 1 for its
                // high byte.
                d.push_back(uint8_t(delta));
                d.push_back(uint8_t(delta >> 8));
            } else {
                d.push_back(uint8_t(pcm[f + c] - pcm[f - fs + c]));
            }
        }
        perFrame.push_back(d);
    }
    return perFrame;
}

// A compressed chunk, length and decoded-size words included.
std::vector<uint8_t> EncodeChunk(const AudioFormat& format, const std::vector<uint8_t>& pcm,
                                 TreeShape (*shapeOf)(const std::vector<int32_t>&) = Balanced) {
    uint32_t fs = format.FrameBytes();
    auto deltas = Deltas(format, pcm);
    std::vector<TreeShape> trees(fs);
    std::vector<std::map<int32_t, std::string>> codes(fs);
    for (uint32_t t = 0; t < fs; ++t) {
        std::set<int32_t> used;
        for (auto& d : deltas) used.insert(d[t]);
        // With no frame after the first there are no deltas, but a tree needs at least one leaf.
        if (used.empty()) used.insert(0);
        trees[t] = shapeOf(std::vector<int32_t>(used.begin(), used.end()));
        codes[t] = Codes(trees[t]);
    }
    BitWriter out;
    // The header is three single bits: data present, stereo, 16-bit. Each tree that follows has a
    // flag bit of its own in front.
    out.Put(1, 1);
    out.Put(format.stereo, 1);
    out.Put(format.sixteen, 1);
    for (uint32_t t = 0; t < fs; ++t) {
        out.Put(1, 1);
        WriteByteTree(out, trees[t]);
    }
    // The first frame goes out raw, last byte first. Empty PCM has no such bytes to index, so the
    // loop is skipped.
    if (!pcm.empty())
        for (uint32_t i = fs; i-- > 0;) out.Put(pcm[i], 8);
    for (auto& d : deltas)
        for (uint32_t t = 0; t < fs; ++t) out.PutBits(codes[t].at(d[t]));
    out.Pad(4);
    return CompressedAudioChunk(out, uint32_t(pcm.size()));
}

// What the ring must hold after writing pcm at `at`.
std::vector<uint8_t> RingAfter(std::vector<uint8_t> ring, size_t at, const std::vector<uint8_t>& pcm, size_t count) {
    // The index wraps at the ring's end, and count may be smaller than the PCM when just part of a
    // chunk is asked for.
    for (size_t i = 0; i < count; ++i) ring[(at + i) % ring.size()] = pcm[i];
    return ring;
}

const AudioFormat kFormats[] = {{"8-bit mono", false, false},
                                {"8-bit stereo", true, false},
                                {"16-bit mono", false, true},
                                {"16-bit stereo", true, true}};

TEST(AudioChunk, EveryFormatDecodesIntoTheRingWithWrapAround) {
    std::mt19937 random(99);
    for (const AudioFormat& format : kFormats) {
        uint32_t fs = format.FrameBytes();
        std::vector<uint8_t> pcm(1472);
        uint8_t level[4] = {128, 100, 7, 200};
        // Each byte position walks by a random step from -4 to 4, which keeps the trees small. The
        // unsigned result wraps below zero, and the cut to a byte turns it into the right step: 0
        // - 4 becomes 0xFC.
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = level[i % fs] += uint8_t(random() % 9 - 4);
        std::vector<uint8_t> chunk = EncodeChunk(format, pcm);
        // The second count is less than the chunk decodes to, so decoding has to stop at the count
        // and leave the rest of the ring at 0x5A.
        for (uint32_t count : {1472u, 1000u}) {
            std::vector<uint8_t> ring(4096, 0x5A), area(8192);
            size_t at = 4096 - 512;  // wraps after 512 bytes
            DecodeAudioChunk(chunk.data(), count, area.data(), ring.data(), ring.data() + ring.size(),
                             ring.data() + at);
            EXPECT_EQ(ring, RingAfter(std::vector<uint8_t>(4096, 0x5A), at, pcm, count / fs * fs)) << format.name;
        }
    }
}

// Codes 0, 10, 110 ...: with 256 values the longest is 255 bits.
TreeShape Comb(const std::vector<int32_t>& values) {
    // Lists the tree from the root down, each node followed by its leaf: {5, 6, 7} becomes node,
    // 5, node, 6, 7, with codes 0, 10 and 11. The values must not be empty, because the last one
    // is read unconditionally.
    TreeShape shape;
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        shape.push_back(kNode);
        shape.push_back(values[i]);
    }
    shape.push_back(values.back());
    return shape;
}

// The lookup tables and the bit-by-bit walk on every shape of byte tree,
// from one leaf to 256 values with codes far past a table: both give the
// PCM; on random bytes both give the same ring.
TEST(AudioChunk, TablesDecodeLikeTheWalkOnEveryTreeShape) {
    struct Shape {
        const char* name;
        TreeShape (*make)(const std::vector<int32_t>&);
    } shapes[] = {{"balanced", Balanced}, {"lopsided", Lopsided}, {"comb", Comb}};
    std::mt19937 random(7);
    for (const AudioFormat& format : kFormats) {
        const uint32_t fs = format.FrameBytes();
        for (const Shape& shape : shapes) {
            // One value makes the root a leaf, whose code has no bits at all. At 256 the deltas
            // are drawn from the whole byte range.
            for (uint32_t distinct : {1u, 2u, 9u, 60u, 256u}) {
                std::vector<uint8_t> deltas(distinct);
                // Below 256 the random values may repeat, so the count is an upper bound. In the
                // 16-bit formats a borrow from the low byte can add neighbouring values to the
                // high byte's tree.
                for (uint32_t i = 0; i < distinct; ++i) deltas[i] = uint8_t(distinct == 256 ? i : random());
                std::vector<uint8_t> pcm(fs * 700);
                // The first frame is random; each later byte is the one a frame earlier plus one
                // of the deltas, modulo 256.
                for (size_t i = 0; i < pcm.size(); ++i)
                    pcm[i] = uint8_t((i < fs ? random() : pcm[i - fs]) + deltas[random() % distinct]);
                std::vector<uint8_t> chunk = EncodeChunk(format, pcm, shape.make);
                for (AudioTreeDecoding decoding : {AudioTreeDecoding::Tables, AudioTreeDecoding::Walk}) {
                    std::vector<uint8_t> ring(4096, 0x5A), area(8192);
                    // Writing starts at 100 and covers at most 2800 bytes, so nothing wraps here
                    // and the comparison is about the trees alone.
                    DecodeAudioChunkWith(decoding, chunk.data(), uint32_t(pcm.size()), area.data(), ring.data(),
                                         ring.data() + ring.size(), ring.data() + 100, 0x80);
                    EXPECT_EQ(ring, RingAfter(std::vector<uint8_t>(4096, 0x5A), 100, pcm, pcm.size()))
                        << format.name << ", " << shape.name << ", " << distinct << " values";
                }
            }
        }
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> chunk(8 + random() % 600);
        for (auto& byte : chunk) byte = uint8_t(random());
        chunk[8] |= 1;  // compressed
        // The length word is overwritten to match the real buffer, while the decoded-size word
        // stays random.
        const uint32_t length = uint32_t(chunk.size());
        std::memcpy(chunk.data(), &length, 4);
        // The count can reach 3000 although the ring holds 2048 bytes and writing starts at 1000,
        // so many rounds run over the ring's end.
        const uint32_t count = 1 + random() % 3000;
        std::vector<uint8_t> rings[2];
        for (int d = 0; d < 2; ++d) {
            rings[d].assign(2048, 0x5A);
            std::vector<uint8_t> area(8192);
            DecodeAudioChunkWith(d ? AudioTreeDecoding::Walk : AudioTreeDecoding::Tables, chunk.data(), count,
                                 area.data(), rings[d].data(), rings[d].data() + rings[d].size(),
                                 rings[d].data() + 1000, 0x80);
        }
        // Random bits have no known PCM, so the two decoders are only compared with each other.
        EXPECT_EQ(rings[0], rings[1]) << "round " << round;
    }
}

TEST(AudioChunk, FirstFrameBytesComeHighestAddressFirst) {
    // 16-bit stereo, left 0x1122, right 0x3344: fields 0x33, 0x44, 0x11, 0x22.
    BitWriter out;
    out.Put(0b111, 3);
    for (int t = 0; t < 4; ++t) {
        out.Put(1, 1);
        // A tree that is a single leaf 0: its code is empty, so the deltas of later frames add no
        // bits to the stream.
        WriteByteTree(out, {0});
    }
    for (uint32_t field : {0x33u, 0x44u, 0x11u, 0x22u}) out.Put(field, 8);
    out.Pad(4);
    // The length is put in the lowest byte only, which holds as long as the chunk is shorter than
    // 256 bytes. The second word asks for 8 decoded bytes, two frames.
    std::vector<uint8_t> chunk = {uint8_t(out.bytes.size() + 8), 0, 0, 0, 8, 0, 0, 0};
    chunk.insert(chunk.end(), out.bytes.begin(), out.bytes.end());
    std::vector<uint8_t> ring(4096, 0xEE), area(8192);
    // Eight bytes are decoded but nine are compared below, so the last must still be the 0xEE
    // marker.
    DecodeAudioChunk(chunk.data(), 8, area.data(), ring.data(), ring.data() + 4096, ring.data());
    // The second frame repeats the first (all deltas are a root leaf 0: no bits).
    EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 9),
              (std::vector<uint8_t>{0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0xEE}));
}

TEST(AudioChunk, EightBitSamplesWrapModulo256) {
    // 250 + 10 is 260, which a byte keeps as 4; the next step goes from 4 to 14.
    std::vector<uint8_t> pcm = {250, 4, 14};  // deltas 10 and 10
    std::vector<uint8_t> chunk = EncodeChunk(kFormats[0], pcm);
    std::vector<uint8_t> ring(4096), area(8192);
    DecodeAudioChunk(chunk.data(), 3, area.data(), ring.data(), ring.data() + 4096, ring.data());
    EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 3), pcm);
}

TEST(AudioChunk, WriteEndingAtTheRingEndStopsThere) {
    std::vector<uint8_t> pcm(64, 0x30);
    std::vector<uint8_t> chunk = EncodeChunk(kFormats[1], pcm);
    std::vector<uint8_t> ring(4096, 0xEE), area(8192);
    // The write covers 4032 to 4095 exactly. Bytes 0 and 4031 are its neighbours in the ring and
    // must keep the marker.
    DecodeAudioChunk(chunk.data(), 64, area.data(), ring.data(), ring.data() + 4096, ring.data() + 4096 - 64);
    EXPECT_EQ(ring[0], 0xEE);
    EXPECT_EQ(ring[4095], 0x30);
    EXPECT_EQ(ring[4096 - 65], 0xEE);
}

TEST(AudioChunk, SizeZeroAndNoDataWriteNothingOrSilence) {
    // Even without PCM the chunk has its header and a tree with the leaf 0, so a count of zero is
    // tested on a well-formed chunk.
    std::vector<uint8_t> chunk = EncodeChunk(kFormats[0], {});
    std::vector<uint8_t> ring(4096, 0xEE), area(8192);
    DecodeAudioChunk(chunk.data(), 0, area.data(), ring.data(), ring.data() + 4096, ring.data());
    EXPECT_EQ(ring, std::vector<uint8_t>(4096, 0xEE));

    // A length of 12 and a decoded size of 16, then a word whose first bit, data present, is
    // clear. The decoder fills the 16 bytes with the silence value passed last, here 0, and the
    // seventeenth keeps its marker.
    std::vector<uint8_t> noData = {12, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    DecodeAudioChunk(noData.data(), 16, area.data(), ring.data(), ring.data() + 4096, ring.data(), 0);
    EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 17),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
}

// Damaged chunks: bits that end early, a tree of more than 256 leaves, an
// odd count. Exactly the whole frames of the count are written, inside the
// ring, and nothing past the chunk is read (sanitizer builds check).
TEST(AudioChunk, DamagedChunksStayInsideTheirBuffers) {
    std::vector<uint8_t> pcm(512);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 37);
    std::vector<uint8_t> good = EncodeChunk(kFormats[3], pcm);
    // Keeps the two leading words and 12 bytes of bits. The length word is rewritten to 20 to
    // agree with the buffer, while the decoded size still promises 512 bytes.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 20);
    uint32_t cutLength = 20;
    std::memcpy(cut.data(), &cutLength, 4);

    BitWriter big;
    big.Put(1, 3);  // present, mono, 8-bit
    big.Put(1, 1);
    std::vector<int32_t> values;
    // 600 leaves cannot all be different bytes, so the values repeat after 255.
    for (int v = 0; v < 600; ++v) values.push_back(v & 0xFF);
    WriteByteTree(big, Balanced(values));
    big.Pad(4);
    // The second word is 0x200, 512 bytes. The length stays zero until the tree has been appended
    // and the total is known.
    std::vector<uint8_t> overflow = {0, 0, 0, 0, 0, 2, 0, 0};
    overflow.insert(overflow.end(), big.bytes.begin(), big.bytes.end());
    uint32_t overflowLength = uint32_t(overflow.size());
    std::memcpy(overflow.data(), &overflowLength, 4);

    struct Case {
        const char* name;
        const std::vector<uint8_t>* chunk;
        // `written` is the count rounded down to whole frames: 510 bytes of 4-byte frames are 127
        // frames, 508 bytes.
        uint32_t count, written;
    } cases[] = {{"bits run out", &cut, 512, 512}, {"tree overflow", &overflow, 512, 512},
                 {"count not whole frames", &good, 510, 508}};
    for (const Case& c : cases) {
        std::vector<uint8_t> ring(4096, 0xEE), area(8192);
        DecodeAudioChunk(c.chunk->data(), c.count, area.data(), ring.data(), ring.data() + 4096,
                         ring.data() + 4096 - 100);
        size_t touched = 0;
        for (uint8_t b : ring) touched += b != 0xEE;
        // This is an upper bound because a decoded byte may happen to equal the marker and then is
        // not counted.
        EXPECT_LE(touched, c.written) << c.name;
        // Writing starts 100 bytes before the end and wraps, so for 512 bytes the first one that
        // must stay untouched is at 412.
        EXPECT_EQ(ring[(4096 - 100 + c.written) % 4096], 0xEE) << c.name;
    }
}

// For compressed sound the size comes from the second word, 0x5C20 = 23584. Otherwise it is the
// length word less its own 4 bytes, 20 - 4 = 16. A length of 2 must give 0 and not wrap below
// zero, and a null chunk gives 0 too.
TEST(AudioChunk, BytesOfAChunk) {
    std::vector<uint8_t> chunk = {20, 0, 0, 0, 0x20, 0x5C, 0, 0};
    std::vector<uint8_t> tiny = {2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(AudioChunkBytes(nullptr, QUORB_RATE_PRESENT), 0u);
    EXPECT_EQ(AudioChunkBytes(chunk.data(), QUORB_RATE_PRESENT | QUORB_RATE_COMPRESSED | 11025), 23584u);
    EXPECT_EQ(AudioChunkBytes(chunk.data(), QUORB_RATE_PRESENT | 11025), 16u);
    EXPECT_EQ(AudioChunkBytes(tiny.data(), QUORB_RATE_PRESENT | 11025), 0u);
    EXPECT_EQ(AudioChunkBytes(tiny.data(), QUORB_RATE_PRESENT | QUORB_RATE_COMPRESSED), 0u);
}

TEST(AudioChunk, CopyWrapsAtTheRingEnd) {
    std::vector<uint8_t> pcm(300);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i + 1);
    struct Case {
        // The cases are a copy from the start, one that ends exactly at the ring's end, one split
        // into 100 bytes before the end and 200 after it, and one of nothing.
        size_t at;
        uint32_t count;
    } cases[] = {{0, 300}, {4096 - 300, 300}, {4096 - 100, 300}, {4000, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> ring(4096, 0xEE);
        CopyAudioChunk(pcm.data(), c.count, ring.data(), ring.data() + 4096, ring.data() + c.at);
        EXPECT_EQ(ring, RingAfter(std::vector<uint8_t>(4096, 0xEE), c.at, pcm, c.count));
    }
}

}  // namespace
