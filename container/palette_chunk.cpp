// The palette chunk: commands that build the new palette from the previous one.
#include <cstring>

#include "container/container.h"

namespace {

constexpr uint32_t kEntries = 256;

constexpr uint8_t Level(uint32_t x) { return static_cast<uint8_t>((x << 2) | (x >> 4)); }

constexpr uint8_t kKeep = 0x80;
constexpr uint8_t kCopy = 0x40;

}  // namespace

const uint8_t LevelTable[64] = {
    Level(0),  Level(1),  Level(2),  Level(3),  Level(4),  Level(5),  Level(6),  Level(7),
    Level(8),  Level(9),  Level(10), Level(11), Level(12), Level(13), Level(14), Level(15),
    Level(16), Level(17), Level(18), Level(19), Level(20), Level(21), Level(22), Level(23),
    Level(24), Level(25), Level(26), Level(27), Level(28), Level(29), Level(30), Level(31),
    Level(32), Level(33), Level(34), Level(35), Level(36), Level(37), Level(38), Level(39),
    Level(40), Level(41), Level(42), Level(43), Level(44), Level(45), Level(46), Level(47),
    Level(48), Level(49), Level(50), Level(51), Level(52), Level(53), Level(54), Level(55),
    Level(56), Level(57), Level(58), Level(59), Level(60), Level(61), Level(62), Level(63),
};

// Runs that would pass entry 255 stop there, copies from beyond entry 255
// keep the colour, levels use their low 6 bits, and entries left undefined
// by a chunk that ends early keep their colours.
void DecodePaletteChunk(Quorb* handle, const uint8_t* chunk, const uint8_t* chunkEnd) {
    // Keep and copy read the palette as it was before this chunk.
    uint8_t previous[kEntries * 3];
    std::memcpy(previous, handle->Palette, sizeof previous);
    uint8_t* palette = handle->Palette;

    const uint8_t* p = chunk < chunkEnd ? chunk + 1 : chunkEnd;
    uint32_t i = 0;
    while (i < kEntries && p < chunkEnd) {
        uint8_t c = *p++;
        if (c & kKeep) {
            uint32_t run = (c & 0x7Fu) + 1;
            if (run > kEntries - i) run = kEntries - i;
            std::memcpy(palette + 3 * i, previous + 3 * i, 3 * run);
            i += run;
        } else if (c & kCopy) {
            if (p >= chunkEnd) break;
            uint32_t source = *p++;
            uint32_t run = (c & 0x3Fu) + 1;
            if (run > kEntries - i) run = kEntries - i;
            for (uint32_t j = 0; j < run; ++j, ++i) {
                uint32_t from = source + j < kEntries ? source + j : i;
                std::memcpy(palette + 3 * i, previous + 3 * from, 3);
            }
        } else {
            if (chunkEnd - p < 2) break;
            palette[3 * i + 0] = LevelTable[c & 0x3F];
            palette[3 * i + 1] = LevelTable[p[0] & 0x3F];
            palette[3 * i + 2] = LevelTable[p[1] & 0x3F];
            p += 2;
            ++i;
        }
    }
}
