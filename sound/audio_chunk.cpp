#include "sound/audio_chunk.h"

#include <cstring>

#include "decode/bit_reader.h"
#include "decode/byte_tree.h"
#include "decode/wide_bit_reader.h"
#include "platform/byte_order.h"

namespace {

// The ring and where the next byte goes.
struct RingWriter {
    uint8_t* start;
    uint8_t* end;
    uint8_t* at;

    // One sample frame; a frame that would cross the ring end (only with a
    // ring that is not a whole number of frames) is split there.
    template <uint32_t FrameBytes>
    void Put(const uint8_t* frame) {
        if (uint32_t(end - at) >= FrameBytes) {
            std::memcpy(at, frame, FrameBytes);
            at += FrameBytes;
        } else {
            for (uint32_t i = 0; i < FrameBytes; ++i) {
                *at++ = frame[i];
                if (at == end) at = start;
            }
        }
        if (at == end) at = start;
    }
    void Fill(uint8_t value, uint32_t count) {
        while (count) {
            uint32_t piece = uint32_t(end - at) < count ? uint32_t(end - at) : count;
            std::memset(at, value, piece);
            at += piece;
            count -= piece;
            if (at == end) at = start;
        }
    }
};

// The two ways of decoding a delta: walking its tree bit by bit, and the
// lookup tables, which read the same bits.
struct WalkedTrees {
    BitReader reader;
    const uint32_t* trees;

    void StartFrame() {}
    uint8_t Byte(uint32_t tree) { return DecodeByte(reader, trees + tree * ByteTreeAreaWords); }
};

struct TableTrees {
    WideBitReader reader;
    const uint32_t* trees;
    const ByteTable* tables;
    uint32_t masks[4];
    uint32_t framesPerTopUp;  // sample frames whose lookups fit in 56 bits
    uint32_t framesLeft;

    // A top-up holds 56 bits or more, enough for the lookups of at least
    // one sample frame (four of at most 9 bits); a walk past a table
    // refills itself and tops up after.
    void StartFrame() {
        if (--framesLeft) return;
        TopUpWide(reader);
        framesLeft = framesPerTopUp;
    }
    uint8_t Byte(uint32_t tree) {
        const uint32_t entry = tables[tree].entries[static_cast<uint32_t>(reader.bits) & masks[tree]];
        SkipEntry(reader, entry);
        if (!(entry & ByteTableNode)) [[likely]]
            return static_cast<uint8_t>(entry >> 8);
        const uint8_t value = DecodeByte(reader, trees + tree * ByteTreeAreaWords + (entry >> 8));
        TopUpWide(reader);
        return value;
    }
};

// One loop per format: Channels 1 or 2, Sixteen for 16-bit samples. Trees
// in reading order: per channel its delta (8-bit) or low then high delta.
// The decoder and the ring position are copies: the sample stores could
// otherwise alias them and keep them out of registers.
template <uint32_t Channels, bool Sixteen, class Trees>
void DecodeSamples(const Trees& treesState, const uint8_t (&first)[4], RingWriter ringState, uint32_t frames) {
    Trees trees = treesState;
    RingWriter ring = ringState;
    constexpr uint32_t kSampleBytes = Sixteen ? 2 : 1;
    constexpr uint32_t kFrameBytes = Channels * kSampleBytes;
    uint8_t frame[kFrameBytes];
    std::memcpy(frame, first, kFrameBytes);
    uint32_t sample[Channels];
    for (uint32_t c = 0; c < Channels; ++c)
        sample[c] = Sixteen ? uint32_t(frame[2 * c] | frame[2 * c + 1] << 8) : frame[c];
    for (uint32_t f = 1; f < frames; ++f) {
        trees.StartFrame();
        for (uint32_t c = 0; c < Channels; ++c) {
            if constexpr (Sixteen) {
                uint32_t delta = trees.Byte(2 * c);
                delta |= uint32_t(trees.Byte(2 * c + 1)) << 8;
                sample[c] = (sample[c] + delta) & 0xFFFF;
            } else {
                sample[c] = (sample[c] + trees.Byte(c)) & 0xFF;
            }
        }
        // Straight into the ring while the frame fits before its end: bytes
        // put together in memory and read back wider would wait for each
        // other.
        uint8_t* at = uint32_t(ring.end - ring.at) >= kFrameBytes ? ring.at : frame;
        for (uint32_t c = 0; c < Channels; ++c) {
            if constexpr (Sixteen) {
                at[2 * c] = static_cast<uint8_t>(sample[c]);
                at[2 * c + 1] = static_cast<uint8_t>(sample[c] >> 8);
            } else {
                at[c] = static_cast<uint8_t>(sample[c]);
            }
        }
        if (at == frame) {
            ring.template Put<kFrameBytes>(frame);
        } else {
            ring.at += kFrameBytes;
            if (ring.at == ring.end) ring.at = ring.start;
        }
    }
}

template <class Trees>
void DecodeFormat(bool stereo, bool sixteen, const Trees& trees, const uint8_t (&frame)[4], const RingWriter& ring,
                  uint32_t frames) {
    if (stereo) {
        if (sixteen)
            DecodeSamples<2, true>(trees, frame, ring, frames);
        else
            DecodeSamples<2, false>(trees, frame, ring, frames);
    } else {
        if (sixteen)
            DecodeSamples<1, true>(trees, frame, ring, frames);
        else
            DecodeSamples<1, false>(trees, frame, ring, frames);
    }
}

// The wide reader goes on where the plain one stands.
WideBitReader WideReaderFrom(const BitReader& reader) {
    WideBitReader wide;
    StartWideBitReader(wide, reader.data, reader.size);
    wide.position = reader.position;
    wide.bits = reader.bits;
    wide.count = reader.count;
    return wide;
}

}  // namespace

uint32_t AudioChunkBytes(const uint8_t* chunk, uint32_t rateWord) {
    if (!chunk) return 0;
    uint32_t length = LoadLittleWord(chunk);
    if (rateWord & 0x80000000u) return length >= 8 ? LoadLittleWord(chunk + 4) : 0;
    return length >= 4 ? length - 4 : 0;
}

void DecodeAudioChunkWith(AudioTreeDecoding decoding, const uint8_t* chunk, uint32_t count, uint8_t* treeArea,
                          uint8_t* ringStart, uint8_t* ringEnd, uint8_t* writePosition, uint8_t silenceByte) {
    uint32_t length = LoadLittleWord(chunk);
    BitReader reader;
    StartBitReader(reader, chunk + 8, length >= 8 ? length - 8 : 0);
    // A position at the ring end means its start.
    RingWriter ring{ringStart, ringEnd, writePosition < ringEnd ? writePosition : ringStart};
    const uint32_t ringBytes = uint32_t(ringEnd - ringStart);
    if (count > ringBytes) count = ringBytes;  // more would only overwrite itself

    if (!ReadBit(reader)) {
        ring.Fill(silenceByte, count);
        return;
    }
    const bool stereo = ReadBit(reader) != 0;
    const bool sixteen = ReadBit(reader) != 0;
    const uint32_t treeCount = (stereo ? 2 : 1) * (sixteen ? 2 : 1);
    uint32_t* trees = reinterpret_cast<uint32_t*>(treeArea);
    for (uint32_t t = 0; t < treeCount; ++t) {
        ReadBit(reader);  // set in written chunks, not needed to decode
        // A damaged tree is left as one leaf of value 0: its deltas are 0.
        ReadByteTree(reader, trees + t * ByteTreeAreaWords);
    }
    const uint32_t frames = count / treeCount;  // the frame size equals the tree count
    if (frames == 0) return;

    // The first sample frame, its bytes from the highest address down.
    uint8_t frame[4];
    for (uint32_t i = treeCount; i-- > 0;) frame[i] = static_cast<uint8_t>(ReadBits(reader, 8));
    if (stereo && sixteen)
        ring.Put<4>(frame);
    else if (treeCount == 2)
        ring.Put<2>(frame);
    else
        ring.Put<1>(frame);

    if (decoding == AudioTreeDecoding::Walk) {
        DecodeFormat(stereo, sixteen, WalkedTrees{reader, trees}, frame, ring, frames);
        return;
    }
    ByteTable tables[4];
    TableTrees tableTrees{WideReaderFrom(reader), trees, tables, {}, 0, 1};
    uint32_t frameBits = 0;
    for (uint32_t t = 0; t < treeCount; ++t) {
        BuildByteTable(trees + t * ByteTreeAreaWords, tables[t]);
        tableTrees.masks[t] = (1u << tables[t].bits) - 1;
        frameBits += tables[t].bits;
    }
    tableTrees.framesPerTopUp = frameBits ? 56 / frameBits : 56;
    DecodeFormat(stereo, sixteen, tableTrees, frame, ring, frames);
}

void DecodeAudioChunk(const uint8_t* chunk, uint32_t count, uint8_t* treeArea, uint8_t* ringStart,
                      uint8_t* ringEnd, uint8_t* writePosition, uint8_t silenceByte) {
    DecodeAudioChunkWith(AudioTreeDecoding::Tables, chunk, count, treeArea, ringStart, ringEnd, writePosition,
                         silenceByte);
}

void CopyAudioChunk(const uint8_t* pcm, uint32_t count, uint8_t* ringStart, uint8_t* ringEnd,
                    uint8_t* writePosition) {
    const uint32_t ringBytes = uint32_t(ringEnd - ringStart);
    if (count > ringBytes) count = ringBytes;
    if (writePosition >= ringEnd) writePosition = ringStart;
    uint32_t first = uint32_t(ringEnd - writePosition);
    if (count <= first) {
        std::memcpy(writePosition, pcm, count);
        return;
    }
    std::memcpy(writePosition, pcm, first);
    std::memcpy(ringStart, pcm + first, count - first);
}
