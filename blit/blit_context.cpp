/*
 * Creates, switches, describes and frees the record that blits work from, and keeps its lookup
 * tables in step with the palette. Opening sizes the tables from the flags and lays them behind
 * the record in one zeroed block. A later change of flags succeeds only if the tables it needs
 * were allotted then. Refreshing compares the generation and format stored for each table with the
 * current ones, so only stale tables are rebuilt.
 */
#include "blit/blit_context.h"

#include <cstring>

#include "blit/color_tables.h"
#include "blit/cpu_features.h"
#include "blit/pair_tables.h"
#include "blit/sound_service.h"
#include "platform/aligned_memory.h"

namespace {

// Only bit 30 set names no format; such a context is refused.
bool IsKnownFormat(uint32_t flags) { return (flags & BlitFormatMask) != 0x40000000u; }

// Keeps whatever follows at a multiple of 16 bytes from the block's start: 770 becomes 784, while
// 768 stays.
uint32_t RoundUp16(uint32_t n) { return (n + 15u) & ~15u; }

// Indexed by mode; BlitModeOfFlags yields only 0 to 3 and 6 to 9, so slots 4 and 5 just hold the
// places.
const char* const kModeText[10] = {
    "8-bit 1x", "8-bit 2x", "8-bit 2x Interlaced", "8-bit 2x Smoothing", "", "",
    "16-bit 1x", "16-bit 2x", "16-bit 2x Interlaced", "16-bit 2x Smoothing",
};

// Steers only the text of QuorbBlitString; QuorbBlit picks its loops without it.
bool ModeHasVectorLoop(uint32_t mode) { return mode == 1 || mode == 2 || mode == 7 || mode == 8; }

void RebuildPairTable(BlitContext* context, uint32_t format) {
    // The build takes long enough for the sound buffers to run dry.
    ServiceSoundDuringBlit();
    if (format == BlitFormatRgb16)
        BuildPairTable565(PairTable16(context), context->palette);
    else if (format == BlitFormatRgb15)
        BuildPairTable555(PairTable16(context), context->palette);
    else
        BuildPairTable8(context->pairTable, context->palette);
    ServiceSoundDuringBlit();
}

}  // namespace

uint32_t BlitModeOfFlags(uint32_t flags) {
    // Any format bit counts as 16-bit. The first matching scale flag wins: 16-bit with smooth and
    // double both set gives 6 + 3 = 9.
    uint32_t mode = (flags & BlitFormatMask) ? 6u : 0u;
    if (flags & BlitFlagSmooth)
        mode += 3;
    else if (flags & BlitFlagAlternateRows)
        mode += 2;
    else if (flags & BlitFlagDouble)
        mode += 1;
    return mode;
}

uint32_t RefreshBlitTables(BlitContext* context) {
    const uint32_t format = context->flags & BlitFormatMask;
    const uint32_t mode = context->mode;
    // In 8-bit modes a stale colour table is left alone; its generation stays behind, so a later
    // switch to 16-bit rebuilds it here.
    if (IsSixteenBitMode(mode) && (context->colorTableGeneration != context->paletteGeneration ||
                                   context->colorTableFormat != format)) {
        if (format == BlitFormatRgb16)
            BuildColorTable565(context->colorTable, context->palette);
        else
            BuildColorTable555(context->colorTable, context->palette);
        context->colorTableGeneration = context->paletteGeneration;
        context->colorTableFormat = format;
    }
    if (!IsSmoothingMode(mode)) return mode;

    const uint32_t bits = mode == 9 ? 16u : 8u;
    const uint32_t otherBits = mode == 9 ? 8u : 16u;
    const bool formatChanged = bits == 16 && context->pairTableFormat != format;
    // One table serves both entry widths, so moving between modes 3 and 9 forces a rebuild. Before
    // the first build pairTableBits is 0 and matches neither width.
    if (context->pairTableBits == otherBits || formatChanged ||
        context->pairTableGeneration != context->paletteGeneration) {
        RebuildPairTable(context, format);
        context->pairTableGeneration = context->paletteGeneration;
        context->pairTableBits = bits;
        context->pairTableFormat = format;
    }
    return bits;
}

extern "C" BlitContext* QUORB_BLIT_CALL QuorbBlitOpen(uint32_t flags) {
    if (!IsKnownFormat(flags)) return nullptr;
    const bool sixteenBit = (flags & BlitFormatMask) != 0;
    const bool smooth = (flags & BlitFlagSmooth) != 0;

    const uint32_t recordBytes = RoundUp16(sizeof(BlitContext));
    const uint32_t colorBytes = sixteenBit ? 256u * 2u : 0u;
    const uint32_t paletteBytes = (sixteenBit || smooth) ? RoundUp16(kPaletteBytes) : 0u;
    // Two bytes per entry even for an 8-bit open, which fills only half of them.
    const uint32_t pairBytes = smooth ? kPairTableEntries * 2u : 0u;
    const uint32_t total = recordBytes + colorBytes + paletteBytes + pairBytes;

    uint8_t* block = static_cast<uint8_t*>(AlignedAlloc(total));
    if (!block) return nullptr;
    // Tables start zeroed so that a blit before the first palette is at
    // least deterministic.
    std::memset(block, 0, total);

    BlitContext* context = reinterpret_cast<BlitContext*>(block);
    uint8_t* next = block + recordBytes;
    if (colorBytes) {
        context->colorTable = reinterpret_cast<uint16_t*>(next);
        next += colorBytes;
    }
    if (paletteBytes) {
        context->palette = next;
        next += paletteBytes;
    }
    if (pairBytes) context->pairTable = next;

    context->flags = flags;
    context->mode = BlitModeOfFlags(flags);
    // An all-black first palette equals the zeroed one; this mark keeps QuorbBlitSetPalette from
    // taking it as unchanged.
    context->firstPalette = 1;
    context->colorTableFormat = flags & BlitFormatMask;
    context->pairTableFormat = flags & BlitFormatMask;
    return context;
}

extern "C" int32_t QUORB_BLIT_CALL QuorbBlitSetFlags(BlitContext* context, uint32_t flags) {
    // The refusals come before any write, so a failed call leaves the old mode working.
    if (!IsKnownFormat(flags)) return 0;
    if ((flags & BlitFormatMask) && !context->colorTable) return 0;
    if ((flags & BlitFlagSmooth) && !context->pairTable) return 0;
    context->mode = BlitModeOfFlags(flags);
    context->flags = flags;
    // Must follow both assignments, since it reads the new mode and flags.
    RefreshBlitTables(context);
    return 1;
}

extern "C" char* QUORB_BLIT_CALL QuorbBlitString(BlitContext* context, char* text) {
    // The longest result, "16-bit 2x Interlaced using MMX", needs 31 bytes with its terminator.
    std::strcpy(text, kModeText[context->mode]);
    // -1 asks for the current state without changing it.
    if (ModeHasVectorLoop(context->mode) && QuorbUseMMX(-1)) std::strcat(text, " using MMX");
    return text;
}

extern "C" void QUORB_BLIT_CALL QuorbBlitClose(BlitContext* context) {
    // The record starts the block, so this one call frees the tables too.
    if (context) AlignedFree(context);
}
