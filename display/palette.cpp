/*
 * Moves palettes between the caller's layout, the buffer's stored colours and the back-end.
 * SetBufferPalette reads entries through a PaletteReader, updates dibColors, and then passes the
 * result to the full-screen display or a new palette object, and to the blit context if there is
 * one. Entries outside the usable range keep the colours they already had.
 */
#include "display/palette.h"

#include "display/display_driver.h"
#include "display/player_window.h"
#include "quorb/quorbblit.h"

namespace {

struct PaletteReader {
    uint32_t entrySize, red, green, blue;
};

// Gives byte offsets within one entry. Layout 0 is plain RGB triples; four bytes with blue first
// gives red 2, green 1, blue 0. Doubling comes last because it scales the final offsets: wide RGB
// triples become size 6 with red 0, green 2, blue 4, and the first byte of each channel is the one
// read.
PaletteReader ReaderFor(uint32_t layout) {
    PaletteReader reader{3, 0, 1, 2};
    if (layout & PalFourBytes) {
        reader.entrySize = 4;
        if (layout & PalPadFirst) reader = {4, 1, 2, 3};
    }
    if (layout & PalBlueFirst) {
        uint32_t red = reader.red;
        reader.red = reader.blue;
        reader.blue = red;
    }
    if (layout & PalWideChannels) {
        reader.entrySize *= 2;
        reader.red *= 2;
        reader.green *= 2;
        reader.blue *= 2;
    }
    return reader;
}

bool IsUsable(const GraphicsBuffer* buffer, uint32_t index) {
    return index >= buffer->firstUsable && index < buffer->usableEnd;
}

// The old object is deleted first, so a buffer owns at most one, which CloseGraphicsBuffer
// releases.
void UpdatePaletteObject(GraphicsBuffer* buffer, const uint8_t* entries) {
    if (buffer->gdiPalette) ActiveDisplay.driver->DeletePalette(buffer->gdiPalette);
    buffer->gdiPalette = ActiveDisplay.driver->CreatePalette(buffer, entries, buffer->paletteEntries);
}

}  // namespace

// Swaps the stored blue-first order to red-first and writes paletteEntries entries, leaving any
// after them untouched.
void BuildLogicalPalette(const GraphicsBuffer* buffer, uint8_t* entries) {
    for (uint32_t i = 0; i < buffer->paletteEntries && i < 256; ++i) {
        entries[i * 4 + 0] = buffer->dibColors[i * 4 + 2];
        entries[i * 4 + 1] = buffer->dibColors[i * 4 + 1];
        entries[i * 4 + 2] = buffer->dibColors[i * 4 + 0];
        entries[i * 4 + 3] = IsUsable(buffer, i) ? kPaletteNoCollapse : 0;
    }
}

void SetBufferPalette(GraphicsBuffer* buffer, const void* palette, uint32_t layout) {
    if (!buffer || !palette) return;
    buffer->hasContent = 1;
    // A screen of fewer colours keeps the system's.
    if (buffer->paletteEntries < 256) return;

    uint8_t entries[256 * 4];
    // Fills in the reserved ends, which the loop below skips.
    BuildLogicalPalette(buffer, entries);
    const auto* source = static_cast<const uint8_t*>(palette);
    PaletteReader reader = ReaderFor(layout);
    uint8_t* colors = buffer->dibColors;
    // The source is indexed by i itself, so a palette starts at entry 0 even when the first
    // entries are reserved. The nudge changes just the low two bits of red: 4 becomes 5, 7 becomes
    // 6 and 255 becomes 254, so it cannot wrap. In full screen usableEnd is 256 and no colour is
    // compared.
    for (uint32_t i = buffer->firstUsable; i < buffer->usableEnd; ++i) {
        const uint8_t* entry = source + i * reader.entrySize;
        uint8_t r = entry[reader.red], g = entry[reader.green], b = entry[reader.blue];
        // A video colour equal to a high static colour would be merged with
        // it by the system; nudge its red so that it keeps its own entry.
        for (uint32_t s = buffer->usableEnd; s < 256; ++s)
            if (colors[s * 4 + 2] == r && colors[s * 4 + 1] == g && colors[s * 4 + 0] == b)
                r = (r & 3) == 3 ? uint8_t(r - 1) : uint8_t(r + 1);
        entries[i * 4 + 0] = r;
        entries[i * 4 + 1] = g;
        entries[i * 4 + 2] = b;
        entries[i * 4 + 3] = kPaletteNoCollapse;
        colors[i * 4 + 0] = b;
        colors[i * 4 + 1] = g;
        colors[i * 4 + 2] = r;
        colors[i * 4 + 3] = 0;
    }
    if (buffer->fullScreen)
        ActiveDisplay.driver->SendPaletteToFullScreen(buffer);
    else
        UpdatePaletteObject(buffer, entries);
    // On a high-colour screen a new palette changes every pixel shown.
    if (buffer->screenColors > 256) buffer->redrawAll = 1;
    // Passes the stored table rather than the caller's, since paletteLayout describes dibColors.
    if (buffer->blitContext) QuorbBlitSetPalette(buffer->blitContext, buffer->dibColors, buffer->paletteLayout);
}

void CreateBufferPalette(GraphicsBuffer* buffer) {
    if (!buffer) return;
    uint8_t entries[256 * 4];
    BuildLogicalPalette(buffer, entries);
    UpdatePaletteObject(buffer, entries);
}

// Starts a back-end if none is active; the slot is filled either way by FillDefaults.
void ReadSystemPalette(uint8_t* rgb768) { CurrentDisplayDriver()->ReadSystemPalette(rgb768); }

void UseSystemPalette() {
    uint8_t rgb[256 * 3];
    ReadSystemPalette(rgb);
    // Layout 0 matches the RGB triples just read.
    SetBufferPalette(PlayerWindow.buffer, rgb, 0);
}
