/*
 * Turns buffer sizes, window flags and the reported screen into numbers and choices, keeping no
 * state of its own. Window flags become an open request, ChooseBufferKind resolves a request to a
 * kind the device can show and notes how the picture is stretched, and the kind with its irregular
 * flag decides the changed-rectangle mode.
 */
#include "display/buffer_layout.h"

#include "display/graphics_buffer.h"

uint32_t BufferPitch(uint32_t width) { return (width + 7) & ~7u; }

// Each division drops its remainder before the next step: 640 x 480 gives 120 * 10 / 2 = 600,
// while a width below 64 gives 0 and takes the minimum.
uint32_t RectQueueCapacity(uint32_t width, uint32_t height) {
    uint32_t capacity = (height / 4) * (width / 64) / 2;
    return capacity < 16 ? 16 : capacity;
}

uint32_t ScreenColorsForDepth(uint32_t bitsPerPixel) {
    // The cap also keeps the shift below 32, beyond which it would be undefined for a 32-bit
    // value.
    uint32_t exponent = bitsPerPixel > 24 ? 24 : bitsPerPixel;
    return uint32_t(1) << exponent;
}

ScreenFacts ScreenFactsFor(const DisplayDevice& device) {
    ScreenFacts facts;
    facts.screenColors = ScreenColorsForDepth(device.bitsPerPixel);
    facts.paletteSize = facts.screenColors > 256 ? 256 : facts.screenColors;
    // 20 device colours give 10 per end; at other depths this is 0, yet the no-static case still
    // reserves 1.
    facts.staticPerEnd = facts.screenColors == 256 ? device.deviceColors / 2 : 0;
    facts.reservedPerEnd = device.noStaticPalette ? 1 : facts.staticPerEnd;
    return facts;
}

namespace {

bool FitsFullScreen(uint32_t width, uint32_t height, uint32_t maxHeight, bool stretched,
                    const DisplayDevice& device) {
    return width <= 320 && height <= maxHeight && !stretched && device.fullScreenLibrary;
}

bool KindAvailable(uint32_t kind, uint32_t width, uint32_t height, const DisplayDevice& device,
                   const KindChoice* choice) {
    switch (kind) {
        case kKindFullScreen240:
            return FitsFullScreen(width, height, 240, choice->stretched, device);
        case kKindFullScreen200:
        case kKindFullScreenDirect:
            return FitsFullScreen(width, height, 200, choice->stretched, device);
        case kKindStandardDib:
            return true;
        case kKindDibSection:
            return device.setDibColorTable || device.wing;
        default:
            return false;
    }
}

}  // namespace

bool DirectPresentSuits(uint32_t request, uint32_t width, uint32_t height, uint32_t displayWidth,
                        uint32_t displayHeight, uint32_t screenColors) {
    // Both axes must double together. A display size of 0 is not replaced by the buffer's own
    // here, unlike in ChooseBufferKind.
    bool sameOrDouble = (displayWidth == width && displayHeight == height) ||
                        (displayWidth == 2 * width && displayHeight == 2 * height);
    return screenColors >= 256 && screenColors <= 65536 && sameOrDouble && !(request & kRequestNoDirectDraw);
}

bool ChooseBufferKind(uint32_t request, uint32_t width, uint32_t height, uint32_t displayWidth,
                      uint32_t displayHeight, const DisplayDevice& device, KindChoice* choice) {
    if (displayWidth == 0) displayWidth = width;
    if (displayHeight == 0) displayHeight = height;
    // Set before the search because KindAvailable reads it. For the irregular test, a width of 320
    // shown at 400 is regular (1600 % 320 = 0) and at 500 irregular (2000 % 320 = 80); testing for
    // zero first avoids a remainder by 0.
    choice->stretched = displayWidth != width || displayHeight != height;
    // 64-bit products: a display size near 2^30 must not wrap into "regular".
    choice->irregular = width == 0 || height == 0 || (uint64_t(displayWidth) * 4) % width != 0 ||
                        (uint64_t(displayHeight) * 4) % height != 0;
    uint32_t requested = request & kRequestKindMask;
    bool automatic = requested == kKindAutomatic;
    // An automatic request steps down from 5 to 4 and cannot fail, since 4 is accepted
    // unconditionally; a specific kind is tried once, without fallback.
    for (uint32_t kind = automatic ? kKindDibSection : requested;; --kind) {
        if (KindAvailable(kind, width, height, device, choice)) {
            choice->kind = kind;
            return true;
        }
        if (!automatic || kind <= kKindStandardDib) return false;
    }
}

uint32_t ChangedRectModeFor(uint32_t kind, bool irregular) {
    if (kind == kKindFullScreenDirect) return 2;
    if (kind == kKindDibSection) return irregular ? 1 : 0;
    return 1;
}

uint32_t BufferRequestForWindowFlags(uint32_t flags) {
    uint32_t request;
    // The low five bits are compared as one number, not as separate flags, and 0x100 matters only
    // with 23.
    switch (flags & 0x1F) {
        case 22: request = kKindFullScreen240; break;
        case 23: request = (flags & 0x100) ? kKindFullScreen200 : kKindFullScreenDirect; break;
        case 24: request = kKindStandardDib; break;
        case 25: request = kKindDibSection; break;
        default: request = kKindAutomatic; break;
    }
    if (flags & 0x20) request += kRequestNoDirectDraw;
    if (flags & 0x40) request += kRequestSmooth;
    if (flags & 0x80) request += kRequestInterlace;
    return request;
}

const char* BufferKindName(uint32_t kind, bool createDibSection) {
    switch (kind) {
        case kKindAutomatic: return "Automatic";
        case kKindFullScreen240: return "Full screen 320x240";
        case kKindFullScreen200: return "Full screen 320x200";
        case kKindFullScreenDirect: return "Full screen 320x200 direct";
        case kKindStandardDib: return "Standard Windows DIBs";
        case kKindDibSection: return createDibSection ? "DIBSection" : "WinG";
        default: return "";
    }
}
