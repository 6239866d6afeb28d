/*
 * Fills the call table with system functions and flushes the palette through it; GdiCalls starts
 * as a writable copy, so a replaced entry also changes what the flush calls.
 */
#include "display/win32/gdi_calls.h"

namespace {

// A null rectangle locks the whole surface; DDLOCK_WAIT retries while it is busy drawing.
HRESULT LockWaiting(IDirectDrawSurface* surface, DDSURFACEDESC* locked) {
    return surface->Lock(nullptr, locked, DDLOCK_WAIT, nullptr);
}

HRESULT Unlock(IDirectDrawSurface* surface, void* address) { return surface->Unlock(address); }

}  // namespace

const GdiSystemCalls kSystemGdiCalls = {
    .showCursor = ShowCursor,
    .lockSurface = LockWaiting,
    .unlockSurface = Unlock,
    .createPalette = CreatePalette,
    .selectPalette = SelectPalette,
    .realizePalette = RealizePalette,
    .deleteObject = DeleteObject,
    .patBlt = PatBlt,
    .messageBox = MessageBoxA,
};

GdiSystemCalls GdiCalls = kSystemGdiCalls;

void FlushSystemPalette() {
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } black = {};
    black.version = 0x300;
    black.count = 256;
    // Without this flag the equal blacks would map to one existing system entry instead of taking
    // separate ones.
    for (PALETTEENTRY& entry : black.entries) entry.peFlags = PC_NOCOLLAPSE;
    HPALETTE palette = GdiCalls.createPalette(reinterpret_cast<const LOGPALETTE*>(&black));
    if (!palette) return;
    HDC screen = GetDC(nullptr);
    if (screen) {
        HPALETTE previous = GdiCalls.selectPalette(screen, palette, TRUE);
        GdiCalls.realizePalette(screen);
        // Put back before the delete below: a palette still selected into a DC must not be
        // deleted.
        GdiCalls.selectPalette(screen, previous, TRUE);
        ReleaseDC(nullptr, screen);
    }
    GdiCalls.deleteObject(palette);
}
