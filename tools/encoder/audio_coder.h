// Audio chunks. A plain chunk is its length word and the PCM; a compressed
// chunk is its length word, the decoded size and a bit stream: present,
// stereo and 16-bit bits, one to four ByteTrees (each after a 1 bit), the
// first sample frame byte by byte from its highest address down, then the
// deltas of every further sample frame, one per tree in tree order:
//   8-bit mono: delta; 8-bit stereo: left, right;
//   16-bit mono: low, high byte; 16-bit stereo: left low, left high,
//   right low, right high.
// Every chunk is padded with zero bytes to a multiple of 4; the length word
// counts the whole chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "track_format.h"

namespace quorbenc {

// `count` PCM bytes, a whole number of sample frames (and a multiple of 4
// for a plain track, whose length word fixes the PCM size).
std::vector<uint8_t> WriteAudioChunk(const TrackFormat& format, const uint8_t* pcm, uint32_t count);

}  // namespace quorbenc
