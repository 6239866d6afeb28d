// What the frame decoder tolerates but a sound file never holds: a video
// chunk whose runs need more bits than the chunk has, and runs that take
// values from a tree the file does not carry. Found by walking the chunk's
// runs with the decoder's own trees, before the frame is decoded.
#pragma once

#include <cstdint>
#include <string>

// Empty when the chunk is sound, else the fault (without the record's name).
// trees: the handle's VideoTrees block (its recent values are reset, as each
// decode does anyway); blocks: the frame's number of blocks.
std::string CheckVideoChunk(const uint8_t* chunk, uint32_t bytes, uint8_t* trees, uint32_t blocks);
