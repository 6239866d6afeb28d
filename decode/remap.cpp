#include "decode/remap.h"

#include <initializer_list>

#include "decode/video_trees.h"
#include "decode/sound_service.h"

namespace {

constexpr uint32_t kSolidBlock = 3;

// Channels as 32-bit lanes so that the distance loop vectorises.
struct TargetColors {
    int32_t red[256], green[256], blue[256];
};

void ReadTargetPalette(const void* palette, uint32_t count, uint32_t layout, TargetColors& out) {
    uint32_t entrySize = 3;
    uint32_t red = 0, green = 1, blue = 2;
    if (layout & PalFourBytes) {
        entrySize = 4;
        if (layout & PalPadFirst) red = 1, green = 2, blue = 3;
    }
    if (layout & PalBlueFirst) {
        uint32_t first = red;
        red = blue;
        blue = first;
    }
    if (layout & PalWideChannels) {
        entrySize *= 2;
        red *= 2;
        green *= 2;
        blue *= 2;
    }
    const uint8_t* entry = static_cast<const uint8_t*>(palette);
    for (uint32_t i = 0; i < count; ++i, entry += entrySize) {
        out.red[i] = entry[red];
        out.green[i] = entry[green];
        out.blue[i] = entry[blue];
    }
}

uint16_t MapPair(uint16_t value, const uint8_t map[256]) {
    return static_cast<uint16_t>(map[value & 0xFF] | (map[value >> 8] << 8));
}

void RemapPairWord(uint32_t& word, const uint8_t map[256]) {
    word = WithOutputValue(word, MapPair(DecodedValue(word), map));
}

// Only a solid block's colour (bits 8-15) is a palette index; the type and
// run length stay as decoded.
void RemapTypeWord(uint32_t& word, const uint8_t map[256]) {
    uint16_t decoded = DecodedValue(word);
    if ((decoded & 3) != kSolidBlock) return;
    word = WithOutputValue(word, static_cast<uint16_t>((decoded & 0xFF) | (map[decoded >> 8] << 8)));
}

template <class Rewrite>
void RewriteTree(uint8_t* trees, uint32_t tree, Rewrite rewrite) {
    ForEachLeafWord(trees, tree, rewrite);
    // The recent values always hold leaf words, whatever the NodeMarker.
    for (uint32_t k = 0; k < 3; ++k) rewrite(*RecentValueWord(trees, tree, k));
}

}  // namespace

void BuildColorMap(const uint8_t* sourcePalette, const void* targetPalette, uint32_t count,
                   uint32_t layout, uint8_t map[256]) {
    TargetColors target;
    ReadTargetPalette(targetPalette, count, layout, target);
    uint32_t distance[256];
    for (uint32_t i = 0; i < 256; ++i) {
        const int32_t r = sourcePalette[3 * i], g = sourcePalette[3 * i + 1], b = sourcePalette[3 * i + 2];
        // The search runs from target i upwards and wraps; starting at i
        // makes a palette equal to the target map to itself, duplicates
        // included, with one comparison each.
        const uint32_t start = i < count ? i : 0;
        if (target.red[start] == r && target.green[start] == g && target.blue[start] == b) {
            map[i] = static_cast<uint8_t>(start);
            continue;
        }
        // The entry a strictly-smaller search keeps is the first one in
        // search order that has the least distance.
        uint32_t least = UINT32_MAX;
        for (uint32_t t = 0; t < count; ++t) {
            const int32_t dr = r - target.red[t], dg = g - target.green[t], db = b - target.blue[t];
            distance[t] = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
            least = distance[t] < least ? distance[t] : least;
        }
        uint32_t chosen = start;
        while (distance[chosen] != least) chosen = chosen + 1 == count ? 0 : chosen + 1;
        map[i] = static_cast<uint8_t>(chosen);
    }
}

void ApplyColorMap(uint8_t* trees, const uint8_t map[256]) {
    const uint32_t resetPair = uint32_t(map[0]) * 0x0101u;
    for (uint32_t tree : {ColorTree, FullTree}) {
        *ResetLeafWord(trees, tree) = resetPair << 16;
        RewriteTree(trees, tree, [map](uint32_t& word) { RemapPairWord(word, map); });
    }
    RewriteTree(trees, TypeTree, [map](uint32_t& word) { RemapTypeWord(word, map); });
}

extern "C" void QuorbRemapColors(Quorb* handle, const void* palette, uint32_t count, uint32_t layout) {
    if (!handle) return;
    ServiceSoundFromDecoder();
    // With no target colours there is nothing to choose from: the trees
    // keep the map they have.
    if (count == 0 || !palette || !handle->VideoTreesBlock) return;
    if (count > 256) count = 256;
    uint8_t map[256];
    BuildColorMap(handle->Palette, palette, count, layout, map);
    ApplyColorMap(handle->VideoTreesBlock, map);
}
