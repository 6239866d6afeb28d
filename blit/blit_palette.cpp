// QuorbBlitSetPalette: takes a palette in any of the layouts callers hand
// over, and rebuilds the tables only when it changed.
#include <cstring>

#include "blit/blit_context.h"

namespace {

// Converts 256 entries in the given layout into red, green, blue triplets.
void ConvertPalette(uint8_t* rgb, const uint8_t* entries, uint32_t layout) {
    uint32_t red = 0, green = 1, blue = 2, entrySize = 3;
    if (layout & PalFourBytes) {
        entrySize = 4;
        if (layout & PalPadFirst) red = 1, green = 2, blue = 3;
    }
    if (layout & PalBlueFirst) {
        const uint32_t first = red;
        red = blue;
        blue = first;
    }
    if (layout & PalWideChannels) {
        // The low byte of each 2-byte channel comes first.
        red *= 2, green *= 2, blue *= 2, entrySize *= 2;
    }
    for (int i = 0; i < 256; ++i, entries += entrySize, rgb += 3) {
        rgb[0] = entries[red];
        rgb[1] = entries[green];
        rgb[2] = entries[blue];
    }
}

}  // namespace

extern "C" int32_t QUORB_BLIT_CALL QuorbBlitSetPalette(BlitContext* context, const void* palette,
                                                      uint32_t layout) {
    if (!context->palette) return 0;
    uint8_t converted[kPaletteBytes];
    ConvertPalette(converted, static_cast<const uint8_t*>(palette), layout);
    if (!context->firstPalette && std::memcmp(converted, context->palette, kPaletteBytes) == 0)
        return 0;
    ++context->paletteGeneration;
    std::memcpy(context->palette, converted, kPaletteBytes);
    const uint32_t result = RefreshBlitTables(context);
    context->firstPalette = 0;
    return static_cast<int32_t>(result);
}
