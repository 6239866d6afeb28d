// Plays a whole file through the reference reader: every record's pixels
// and palette in file order (the ring frame decoded after the last frame)
// and each track's PCM, with the structural checks of the reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder/reference_reader.h"

namespace reference {

struct Playback {
    File file;
    std::vector<std::vector<uint8_t>> pixels;           // per record
    std::vector<std::array<uint8_t, 768>> palettes;     // per record
    std::array<std::vector<uint8_t>, 7> pcm;            // ordinary frames' chunks, in order
    std::array<std::vector<uint8_t>, 7> ringPcm;        // the ring frame's chunks
    std::vector<uint64_t> videoBits;                    // bits each video chunk used
};

bool Play(const std::vector<uint8_t>& bytes, uint64_t base, Playback* playback, std::string* error);

// Compares the area covered by whole 4 x 4 blocks.
bool CoveredAreaEqual(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width,
                      uint32_t height);

}  // namespace reference
