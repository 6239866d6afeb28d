/*
 * Creates, clears, describes and frees the 8-bit buffers. OpenGraphicsBuffer makes sure a back-end
 * runs, takes the screen facts and chooses a kind; BuildKind then supplies the memory and palette
 * range, after which the pixels are cleared and a full-screen surface is opened. Who owns the
 * pixels depends on the kind, so closing goes through the back-end's CloseSurface as well as
 * FreeBufferMemory. The screen facts are shared through ActiveDisplay.
 */
#include <cstring>

#include "platform/aligned_memory.h"
#include "display/buffer_layout.h"
#include "display/display_driver.h"
#include "display/graphics_buffer_ops.h"
#include "quorb/quorbblit.h"

namespace {

constexpr uint32_t kDirectScreenBytes = 320 * 200;
// Larger buffers than this are refused: no video needs them, and it keeps
// pitch x height far from wrapping.
constexpr uint32_t kLargestBufferSide = 16384;

// Works once per started back-end, because StartDriver resets the state that holds screenKnown.
// The loop writes an identity table of 16-bit indices, low byte first, into the shared header:
// entry 5 becomes the bytes 5, 0.
void TakeScreenFacts() {
    if (ActiveDisplay.screenKnown) return;
    ScreenFacts facts = ScreenFactsFor(ActiveDisplay.device);
    ActiveDisplay.screenColors = facts.screenColors;
    ActiveDisplay.paletteSize = facts.paletteSize;
    ActiveDisplay.reservedPerEnd = facts.reservedPerEnd;
    for (uint32_t i = 0; i < 256; ++i) {
        ActiveDisplay.SharedDibHeader[kSharedDibColorArea + i * 2] = uint8_t(i);
        ActiveDisplay.SharedDibHeader[kSharedDibColorArea + i * 2 + 1] = 0;
    }
    ActiveDisplay.screenKnown = true;
    if (ActiveDisplay.driver && ActiveDisplay.driver->FlushSystemPalette) ActiveDisplay.driver->FlushSystemPalette();
}

// Turns RGB triples into the stored order of blue, green, red, zero: entry 1 takes bytes 5, 4 and
// 3 of rgb. BuildKind must have set paletteEntries before, to at most 256.
void ReadSystemColors(GraphicsBuffer* buffer) {
    uint8_t rgb[256 * 3] = {};
    ActiveDisplay.driver->ReadSystemPalette(rgb);
    for (uint32_t i = 0; i < buffer->paletteEntries; ++i) {
        buffer->dibColors[i * 4 + 0] = rgb[i * 3 + 2];
        buffer->dibColors[i * 4 + 1] = rgb[i * 3 + 1];
        buffer->dibColors[i * 4 + 2] = rgb[i * 3 + 0];
        buffer->dibColors[i * 4 + 3] = 0;
    }
}

// For the direct kind, pixels points into the back-end's display memory, so just the saved copy is
// freed. A DIB section's pixels are the back-end's to release in CloseSurface.
void FreeBufferMemory(GraphicsBuffer* buffer) {
    if (buffer->kind == kKindFullScreenDirect)
        AlignedFree(buffer->screenSave);
    else if (buffer->kind != kKindDibSection)
        AlignedFree(buffer->pixels);
}

// Kind-specific fields and memory; false when memory or the surface is lacking.
bool BuildKind(GraphicsBuffer* buffer, uint32_t request) {
    uint32_t reserved = ActiveDisplay.reservedPerEnd;
    switch (buffer->kind) {
        case kKindFullScreen240:
        case kKindFullScreen200:
            buffer->paletteEntries = 256;
            buffer->firstUsable = 0;
            buffer->usableEnd = 256;
            buffer->fullScreen = 1;
            buffer->bottomUp = 1;
            // The height has to change before the allocation that uses it: a 180-line video gets
            // 204 rows.
            if (buffer->kind == kKindFullScreen240 && buffer->height <= 200) buffer->height = 204;
            buffer->pixels = static_cast<uint8_t*>(AlignedAlloc(buffer->pitch * buffer->height));
            return buffer->pixels != nullptr;
        case kKindFullScreenDirect:
            buffer->paletteEntries = 256;
            buffer->firstUsable = 0;
            buffer->usableEnd = 256;
            buffer->fullScreen = 1;
            buffer->bottomUp = 0;
            // The direct kind overrides the requested size. 320 x 200 at one byte a pixel is
            // exactly kDirectScreenBytes, 64,000.
            buffer->width = 320;
            buffer->height = 200;
            buffer->pitch = 320;
            buffer->pixels = ActiveDisplay.driver->DisplayMemory();
            // A back-end without display memory ends up here through NoDisplayMemory.
            if (!buffer->pixels) return false;
            buffer->screenSave = static_cast<uint8_t*>(AlignedAlloc(kDirectScreenBytes));
            if (!buffer->screenSave) return false;
            std::memset(buffer->screenSave, 0, kDirectScreenBytes);
            return true;
        case kKindStandardDib:
            buffer->paletteEntries = ActiveDisplay.paletteSize;
            buffer->firstUsable = reserved;
            // usableEnd is exclusive: with 256 entries and 10 reserved at each end, the video may
            // use 10 to 245.
            buffer->usableEnd = ActiveDisplay.paletteSize - reserved;
            buffer->bottomUp = ActiveDisplay.device.createDibSection ? 0 : 1;
            buffer->pixels = static_cast<uint8_t*>(AlignedAlloc(buffer->pitch * buffer->height));
            return buffer->pixels != nullptr;
        default:  // kKindDibSection
            buffer->paletteEntries = ActiveDisplay.paletteSize;
            buffer->firstUsable = reserved;
            buffer->usableEnd = ActiveDisplay.paletteSize - reserved;
            // The back-end provides the pixels of this kind, so its surface has to be opened
            // already here; full-screen kinds follow at the end of OpenGraphicsBuffer.
            return ActiveDisplay.driver->OpenSurface(buffer, request);
    }
}

}  // namespace

GraphicsBuffer* OpenGraphicsBuffer(void* window, uint32_t request, uint32_t width, uint32_t height,
                                   uint32_t displayWidth, uint32_t displayHeight) {
    if (!CurrentDisplayDriver()) return nullptr;
    if (width == 0 || height == 0 || width > kLargestBufferSide || height > kLargestBufferSide)
        return nullptr;
    // Needs the device that CurrentDisplayDriver has just made sure of, and must come before the
    // palette size and reserved counts are used.
    TakeScreenFacts();
    if (displayWidth == 0) displayWidth = width;
    if (displayHeight == 0) displayHeight = height;
    KindChoice choice;
    if (!ChooseBufferKind(request, width, height, displayWidth, displayHeight, ActiveDisplay.device, &choice))
        return nullptr;

    auto* buffer = static_cast<GraphicsBuffer*>(AlignedAlloc(sizeof(GraphicsBuffer)));
    if (!buffer) return nullptr;
    // Pointers not yet set are then null, which lets the failure paths hand them to
    // FreeBufferMemory and lets closing test gdiPalette.
    std::memset(buffer, 0, sizeof *buffer);
    buffer->kind = choice.kind;
    buffer->width = width;
    buffer->height = height;
    buffer->pitch = BufferPitch(width);
    buffer->displayWidth = displayWidth;
    buffer->displayHeight = displayHeight;
    buffer->stretched = choice.stretched;
    buffer->screenColors = ActiveDisplay.screenColors;
    buffer->paletteLayout = PalFourBytes | PalBlueFirst;
    buffer->rectCapacity = RectQueueCapacity(width, height);
    buffer->changedRectMode = ChangedRectModeFor(choice.kind, choice.irregular);
    buffer->window = window;

    if (!BuildKind(buffer, request)) {
        FreeBufferMemory(buffer);
        AlignedFree(buffer);
        return nullptr;
    }
    buffer->usableColors = buffer->usableEnd - buffer->firstUsable;
    // Direct pixels are display memory and are left alone. The loop uses the buffer's height, not
    // the parameter, since BuildKind may have raised it, and clears width bytes a row, not the
    // padding up to pitch.
    if (buffer->kind != kKindFullScreenDirect)
        for (uint32_t row = 0; row < buffer->height; ++row)
            std::memset(buffer->pixels + row * buffer->pitch, 0, buffer->width);
    if (buffer->screenColors <= 256) ReadSystemColors(buffer);
    // Comes last so that the back-end finds cleared pixels and, on a screen of 256 colours or
    // fewer, the system colours in place.
    if (buffer->fullScreen && !ActiveDisplay.driver->OpenSurface(buffer, request)) {
        FreeBufferMemory(buffer);
        AlignedFree(buffer);
        return nullptr;
    }
    return buffer;
}

// The back-end that opened the buffer must still be the active one, since its CloseSurface and
// DeletePalette release what it made. The record itself goes last because every step before reads
// it.
void CloseGraphicsBuffer(GraphicsBuffer* buffer) {
    if (!buffer) return;
    ActiveDisplay.driver->CloseSurface(buffer);
    FreeBufferMemory(buffer);
    QuorbBlitClose(buffer->blitContext);
    AlignedFree(buffer->rectList);
    if (buffer->gdiPalette) ActiveDisplay.driver->DeletePalette(buffer->gdiPalette);
    AlignedFree(buffer);
}

void FillGraphicsBuffer(GraphicsBuffer* buffer, uint8_t color) {
    if (!buffer || !buffer->pixels) return;
    for (uint32_t row = 0; row < buffer->height; ++row)
        std::memset(buffer->pixels + row * buffer->pitch, color, buffer->width);
}

// The suffix takes at most 28 + 31 + 1 characters, so with the terminating zero a kDescriptionSize
// of 96 leaves 35 for the kind's name.
char* DescribeGraphicsBuffer(const GraphicsBuffer* buffer, char* text) {
    text[0] = 0;
    if (!buffer) return text;
    std::strcpy(text, BufferKindName(buffer->kind, ActiveDisplay.device.createDibSection));
    if (buffer->blitContext && buffer->directDrawUsed) {
        char mode[32];
        QuorbBlitString(buffer->blitContext, mode);
        mode[sizeof mode - 1] = 0;
        std::strcat(text, " with accelerated blitting (");
        std::strcat(text, mode);
        std::strcat(text, ")");
    }
    return text;
}

int32_t SetDisplayResolution(int32_t mode) {
    // An unknown mode fails before any back-end is started.
    if (mode < 0 || mode > 4) return 0;
    const DisplayDriver* driver = CurrentDisplayDriver();
    return driver && driver->SetResolution ? driver->SetResolution(mode) : 0;
}
