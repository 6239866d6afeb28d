// Builds Quorbel files byte by byte for the container tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorb/quorb.h"

namespace testfile {

using Bytes = std::vector<uint8_t>;

void PutWord(Bytes& out, uint32_t value);

// A palette chunk: the length byte, the commands, zero padding to 4 bytes.
Bytes PaletteChunk(const Bytes& commands);
// An audio chunk: length word, then (when decodedSize is given) the decoded
// size word, then payload.
Bytes AudioChunk(const Bytes& payload);
Bytes CompressedAudioChunk(uint32_t decodedSize, const Bytes& payload);
// count bytes whose values tell where they came from: seed + index.
Bytes Pattern(uint32_t count, uint8_t seed);

struct Frame {
    uint8_t Type = 0;
    Bytes Record;
};

// A frame of only a video chunk of `size` patterned bytes.
Frame VideoFrame(uint32_t size, uint8_t seed = 0);

struct QuorbFile {
    uint32_t Width = 32;
    uint32_t Height = 16;
    int32_t FrameRate = -6666;  // 15 frames per second
    uint32_t Flags = 0;
    uint32_t AudioSize[QUORB_TRACKS] = {};
    uint32_t AudioRate[QUORB_TRACKS] = {};
    uint32_t TreeSize[4] = {16, 16, 16, 16};
    // Four absent trees.
    Bytes TreeBlock = {0, 0, 0, 0};
    // One entry per table entry, the ring frame last when Flags bit 0 is set.
    std::vector<Frame> Frames;
    // When nonzero, written as Frames in place of the real count.
    uint32_t FramesField = 0;
    // Bytes before the header, as in a holder file.
    uint32_t HolderOffset = 0;

    uint32_t FrameCount() const;  // the Frames field as written
    uint32_t HeaderAndTables() const;  // bytes from the header to the first record
    Bytes Build() const;
};

// Writes bytes to a fresh temporary file and returns its path.
std::string WriteTemporary(const Bytes& bytes, const std::string& name);

}  // namespace testfile
