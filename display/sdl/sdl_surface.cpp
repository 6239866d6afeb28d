// What the SDL back-end draws buffers with: an 8-bit SDL surface over the
// buffer's pixels with the buffer's colours, converted and stretched into
// the window surface by SDL, or for kind 5 on an 8-bit or 16-bit window
// surface at 1x or 2x, written straight into the window surface with
// QuorbBlit.
#include <cstring>

#include "platform/aligned_memory.h"
#include "display/buffer_layout.h"
#include "display/display_driver.h"
#include "display/present.h"
#include "display/direct_clip.h"
#include "display/on_screen_display.h"
#include "display/sdl/sdl_state.h"
#include "quorb/quorbblit.h"

namespace {

constexpr uint32_t kNoBlitFormat = 0xFFFFFFFFu;

// Per kind-5 buffer: the window surface the last direct present wrote to.
// A new surface (the window was resized) holds nothing of the old picture.
struct SurfaceState {
    SDL_Surface* lastTarget;
    int lastWidth, lastHeight;
};

SDL_Window* WindowOf(const GraphicsBuffer* buffer) {
    return buffer->window && buffer->window == SdlDisplay.window ? static_cast<SDL_Window*>(buffer->window)
                                                                 : nullptr;
}

// The blit format of a window surface, or kNoBlitFormat when QuorbBlit
// cannot write it.
uint32_t SurfaceBlitFormat(const SDL_PixelFormat* format) {
    if (format->BitsPerPixel == 8 && format->BytesPerPixel == 1) return 0;
    if (format->BytesPerPixel != 2) return kNoBlitFormat;
    if (format->Rmask == 0xF800 && format->Gmask == 0x07E0 && format->Bmask == 0x001F) return BlitFormatRgb16;
    if (format->Rmask == 0x7C00 && format->Gmask == 0x03E0 && format->Bmask == 0x001F) return BlitFormatRgb15;
    return kNoBlitFormat;
}

// Sets up the direct path; on any failure the buffer simply has none.
void SetUpDirectPath(GraphicsBuffer* buffer, uint32_t request) {
    SDL_Window* window = WindowOf(buffer);
    if (!window) return;
    if (!DirectPresentSuits(request, buffer->width, buffer->height, buffer->displayWidth, buffer->displayHeight,
                            buffer->screenColors) ||
        !ActiveDisplay.device.directSurface)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    uint32_t format = SurfaceBlitFormat(target->format);
    if (format == kNoBlitFormat) return;
    uint32_t mode = 1;
    if (buffer->stretched) {
        if (request & kRequestSmooth)
            mode = BlitFlagSmooth;
        else if (request & kRequestInterlace)
            mode = BlitFlagAlternateRows;
        else
            mode = BlitFlagDouble;
    }
    buffer->blitFlags = mode | format;
    buffer->blitContext = QuorbBlitOpen(buffer->blitFlags);
    if (!buffer->blitContext) return;
    QuorbBlitSetPalette(buffer->blitContext, buffer->dibColors, buffer->paletteLayout);
}

// An 8-bit target shows indices: it takes the buffer's colours so that the
// indices mean the same there.
void MatchIndexedTarget(SDL_Surface* target, SDL_Palette* palette) {
    if (target->format->palette && palette)
        SDL_SetPaletteColors(target->format->palette, palette->colors, 0, palette->ncolors);
}

// SDL stretches only between surfaces of one format: the rectangle is
// converted to the window's format first, then stretched.
int BlitStretched(SDL_Surface* source, SDL_Rect from, SDL_Surface* target, SDL_Rect* to) {
    SDL_Surface* converted = SDL_CreateRGBSurfaceWithFormat(0, from.w, from.h, target->format->BitsPerPixel,
                                                            target->format->format);
    if (!converted) return -1;
    int result = SDL_BlitSurface(source, &from, converted, nullptr);
    if (result == 0) result = SDL_BlitScaled(converted, nullptr, target, to);
    SDL_FreeSurface(converted);
    return result;
}

// SDL's own conversion (and stretching) from the buffer into the window.
void DrawConverted(GraphicsBuffer* buffer, SDL_Window* window, const DrawRect* rects, uint32_t count) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    SDL_Palette* palette = SdlBufferColors(buffer);
    if (!target || !palette) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(buffer->pixels, int(buffer->width), int(buffer->height),
                                                             8, int(buffer->pitch), SDL_PIXELFORMAT_INDEX8);
    if (!source) return;
    SDL_SetSurfacePalette(source, palette);
    MatchIndexedTarget(target, palette);
    SDL_Rect updated[64];
    int pending = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& d = rects[i];
        if (d.srcWidth <= 0 || d.srcHeight <= 0 || d.destWidth <= 0 || d.destHeight <= 0) continue;
        SDL_Rect from{d.srcX, d.srcY, d.srcWidth, d.srcHeight};
        SDL_Rect to{d.destX, d.destY, d.destWidth, d.destHeight};
        int result = (d.srcWidth == d.destWidth && d.srcHeight == d.destHeight) ? SDL_BlitSurface(source, &from, target, &to)
                                                                             : BlitStretched(source, from, target, &to);
        if (result != 0 || to.w <= 0 || to.h <= 0) continue;
        updated[pending++] = to;
        if (pending == int(sizeof updated / sizeof updated[0])) {
            SDL_UpdateWindowSurfaceRects(window, updated, pending);
            pending = 0;
        }
    }
    if (pending) SDL_UpdateWindowSurfaceRects(window, updated, pending);
    SDL_FreeSurface(source);
}

DrawRect WholeBuffer(const GraphicsBuffer* buffer) {
    return DrawRectFor(buffer, 0, 0, PresentRect{0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height)});
}

// The screen area direct writes may touch: the desktop's work area, or the
// whole screen when the window covers it.
void TakeClipArea(GraphicsBuffer* buffer, SDL_Window* window) {
    int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) display = 0;
    SDL_Rect area{0, 0, ActiveDisplay.device.screenWidth, ActiveDisplay.device.screenHeight};
    SDL_Rect screen = area;
    SDL_GetDisplayBounds(display, &screen);
    if (SDL_GetDisplayUsableBounds(display, &area) != 0) area = screen;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w >= screen.w && h >= screen.h) area = screen;
    buffer->clipRect[0] = area.x;
    buffer->clipRect[1] = area.y;
    buffer->clipRect[2] = area.x + area.w;
    buffer->clipRect[3] = area.y + area.h;
}

// QuorbBlit into the window surface, clipped to the work area and to the
// surface. False when the surface cannot be locked: the caller draws the
// rest through SDL.
bool DrawDirect(GraphicsBuffer* buffer, SDL_Window* window, SDL_Surface* target, const DrawRect* rects,
                uint32_t count) {
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(window, &windowX, &windowY);
    ClipArea work{buffer->clipRect[0] - windowX, buffer->clipRect[1] - windowY, buffer->clipRect[2] - windowX,
                  buffer->clipRect[3] - windowY};
    ClipArea area = IntersectAreas(work, ClipArea{0, 0, target->w, target->h});
    int32_t scale = buffer->stretched ? 2 : 1;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    MatchIndexedTarget(target, SdlBufferColors(buffer));
    const int32_t bytes = target->format->BytesPerPixel;
    SDL_Rect updated[64];
    int pending = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& d = rects[i];
        int32_t originX = d.destX - scale * d.srcX, originY = d.destY - scale * d.srcY;
        if (originX < 0 || originY < 0) continue;  // the buffer always sits inside the client area
        SourceRect r{d.srcX, d.srcY, d.srcWidth, d.srcHeight};
        if (!ClipToArea(originX, originY, scale, area, &r)) continue;
        auto* base = static_cast<uint8_t*>(target->pixels) + size_t(originY) * size_t(target->pitch) +
                     size_t(originX) * size_t(bytes);
        QuorbBlit(buffer->blitContext, base, target->pitch, r.srcX, r.srcY, buffer->pixels, int32_t(buffer->pitch),
                  r.srcX, r.srcY, r.w, r.h);
        updated[pending++] = SDL_Rect{originX + scale * r.srcX, originY + scale * r.srcY, scale * r.w, scale * r.h};
        if (pending == int(sizeof updated / sizeof updated[0])) {
            SDL_UpdateWindowSurfaceRects(window, updated, pending);
            pending = 0;
        }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (pending) SDL_UpdateWindowSurfaceRects(window, updated, pending);
    buffer->directDrawUsed = 1;
    return true;
}

// Kind 5 with a blit context: direct writes only while the window is shown
// and has the focus; every change of path (and a new window surface) shows
// the whole buffer once.
void DrawWithBlitContext(GraphicsBuffer* buffer, SDL_Window* window, const DrawRect* rects, uint32_t count) {
    uint32_t flags = SDL_GetWindowFlags(window);
    if (!(flags & SDL_WINDOW_SHOWN) || (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
    DrawRect whole = WholeBuffer(buffer);
    if (!(flags & SDL_WINDOW_INPUT_FOCUS)) {
        if (buffer->directDrawActive) {
            buffer->directDrawActive = 0;
            DrawConverted(buffer, window, &whole, 1);
        } else {
            DrawConverted(buffer, window, rects, count);
        }
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target || SurfaceBlitFormat(target->format) != (buffer->blitFlags & BlitFormatMask)) {
        DrawConverted(buffer, window, rects, count);
        return;
    }
    if (!buffer->directDrawUsed) TakeClipArea(buffer, window);
    auto* state = static_cast<SurfaceState*>(buffer->backend);
    bool newSurface = state && (state->lastTarget != target || state->lastWidth != target->w ||
                                state->lastHeight != target->h);
    if (state) *state = SurfaceState{target, target->w, target->h};
    if (!buffer->directDrawActive || newSurface) {
        buffer->directDrawActive = 1;
        // Interlaced output leaves every other row alone: start from black.
        if (buffer->blitFlags & BlitFlagAlternateRows) {
            SDL_Rect client{0, 0, int(buffer->displayWidth), int(buffer->displayHeight)};
            SDL_FillRect(target, &client, SDL_MapRGB(target->format, 0, 0, 0));
        }
        rects = &whole;
        count = 1;
    }
    if (!DrawDirect(buffer, window, target, rects, count)) DrawConverted(buffer, window, rects, count);
}

// The on-screen display over what the window surface shows. Its box is
// opaque, so that drawing it over itself again changes nothing; once it is
// gone the whole buffer is drawn again where it was.
void DrawOsdOverSurface(GraphicsBuffer* buffer, SDL_Window* window) {
    uint32_t flags = SDL_GetWindowFlags(window);
    if (!(flags & SDL_WINDOW_SHOWN) || (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED))) return;
    if (!SdlOsdVisible()) {
        if (!SdlDisplay.osdShown) return;
        SdlDisplay.osdShown = false;
        DrawRect whole = WholeBuffer(buffer);
        SdlDrawRects(buffer, nullptr, &whole, 1);
        return;
    }
    SDL_Surface* picture = SdlOsdPicture(int(buffer->displayHeight));
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!picture || !target) return;
    SDL_Rect at = SdlOsdPlace(picture, SDL_Rect{0, 0, int(buffer->displayWidth), int(buffer->displayHeight)});
    if (SDL_BlitSurface(picture, nullptr, target, &at) != 0) return;
    if (at.w > 0 && at.h > 0) SDL_UpdateWindowSurfaceRects(window, &at, 1);
    SdlDisplay.osdShown = true;
    SdlDisplay.osdText = OnScreenNameLine() + '\n' + OnScreenStatusLine();
}

}  // namespace

SDL_Palette* SdlBufferColors(const GraphicsBuffer* buffer) {
    return buffer && buffer == SdlDisplay.buffer ? SdlDisplay.colors : nullptr;
}

void SdlSetWindowBuffer(GraphicsBuffer* buffer) {
    if (buffer == SdlDisplay.buffer) return;
    SdlDisplay.buffer = buffer;
    SdlDisplay.colors = nullptr;  // a buffer's palette comes with its first present
}

bool SdlOpenSurface(GraphicsBuffer* buffer, uint32_t request) {
    if (buffer->fullScreen) return SdlOpenFullScreen(buffer);
    auto* state = static_cast<SurfaceState*>(AlignedAlloc(sizeof(SurfaceState)));
    if (!state) return false;
    *state = SurfaceState{nullptr, 0, 0};
    buffer->pixels = static_cast<uint8_t*>(AlignedAlloc(size_t(buffer->pitch) * buffer->height));
    if (!buffer->pixels) {
        AlignedFree(state);
        return false;
    }
    buffer->bottomUp = 0;
    buffer->backend = state;
    SetUpDirectPath(buffer, request);
    return true;
}

void SdlCloseSurface(GraphicsBuffer* buffer) {
    if (buffer->fullScreen) SdlCloseFullScreen(buffer);
    SdlForgetBufferTexture(buffer);
    if (SdlDisplay.buffer == buffer) {
        SdlDisplay.buffer = nullptr;
        SdlDisplay.colors = nullptr;  // the palette object goes with the buffer
    }
    if (buffer->kind != kKindDibSection) return;
    AlignedFree(buffer->pixels);
    buffer->pixels = nullptr;
    AlignedFree(buffer->backend);
    buffer->backend = nullptr;
    // The blit context is closed with the buffer; the window surface is SDL's.
}

void SdlDrawRects(GraphicsBuffer* buffer, void*, const DrawRect* rects, uint32_t count) {
    SDL_Window* window = WindowOf(buffer);
    if (!window || !buffer->pixels || count == 0) return;
    if (SdlScaledPathWanted(window) && SdlDrawScaled(buffer, window, rects, count)) return;
    // Back at the placed size: the window surface shows everything again.
    DrawRect whole = WholeBuffer(buffer);
    if (SdlLeaveScaledPath()) {
        rects = &whole;
        count = 1;
        buffer->directDrawActive = 0;
    }
    if (buffer->kind == kKindDibSection && buffer->blitContext)
        DrawWithBlitContext(buffer, window, rects, count);
    else
        DrawConverted(buffer, window, rects, count);
    DrawOsdOverSurface(buffer, window);
}

void* SdlCreatePalette(GraphicsBuffer* buffer, const uint8_t* entries, uint32_t count) {
    SDL_Palette* palette = SDL_AllocPalette(256);
    if (!palette) return nullptr;
    SDL_Color colors[256] = {};
    for (uint32_t i = 0; i < count && i < 256; ++i)
        colors[i] = SDL_Color{entries[i * 4 + 0], entries[i * 4 + 1], entries[i * 4 + 2], 255};
    for (auto& c : colors) c.a = 255;
    SDL_SetPaletteColors(palette, colors, 0, 256);
    if (buffer && buffer == SdlDisplay.buffer) SdlDisplay.colors = palette;
    return palette;
}

void SdlDeletePalette(void* palette) {
    if (!palette) return;
    if (SdlDisplay.colors == palette) SdlDisplay.colors = nullptr;
    SDL_FreePalette(static_cast<SDL_Palette*>(palette));
}
