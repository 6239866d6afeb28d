// The scaled picture of the player window: once the window is not at the
// size the player placed it at (the user resized it, or it covers the
// desktop), the buffer goes through an SDL renderer instead of the window
// surface: a streaming texture takes the changed rectangles, and each
// present draws it fitted into the window, black around it. Whole
// multiples are drawn nearest-neighbour, exactly; other sizes smoothly,
// unless QUORB_SCALE=nearest. Back at the placed size, the renderer goes
// and the window surface paths take over again.
//
// Full screen here is the desktop's own resolution: the window, borderless,
// is moved and sized over the whole display; nothing changes the mode.
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/display_driver.h"
#include "display/on_screen_display.h"
#include "display/picture_fit.h"
#include "display/player_window.h"
#include "display/present.h"
#include "display/sdl/sdl_state.h"

namespace {

struct ScaledState {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const GraphicsBuffer* textureBuffer = nullptr;
    int textureWidth = 0, textureHeight = 0;
    uint32_t colors[256] = {};
    bool colorsKnown = false;
    SDL_Texture* osd = nullptr;
    std::string osdText;  // what the osd texture says
    // Desktop full screen and the window it came from.
    bool desktopFullScreen = false;
    SDL_Rect windowed{0, 0, 0, 0};
    bool windowedBorderless = false;
};
ScaledState Scaled;

bool NearestWanted() {
    static const bool nearest = [] {
        const char* mode = std::getenv("QUORB_SCALE");
        return mode && std::strcmp(mode, "nearest") == 0;
    }();
    return nearest;
}

void DropTextures() {
    if (Scaled.osd) SDL_DestroyTexture(Scaled.osd);
    if (Scaled.texture) SDL_DestroyTexture(Scaled.texture);
    Scaled.osd = nullptr;
    Scaled.osdText.clear();
    Scaled.texture = nullptr;
    Scaled.textureBuffer = nullptr;
    Scaled.colorsKnown = false;
}

// An OpenGL renderer drawn by the processor (Mesa's llvmpipe and its kin,
// as on a virtual X server) costs several times SDL's own software renderer.
bool DrawnByTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, soft)) return true;
    return false;
}

// Asked once, of a hidden window of its own, so that the player window is
// not made anew (an OpenGL renderer needs a window of its own kind) for a
// renderer it would not keep.
bool OpenGlDrawnByTheProcessor() {
    static int known = -1;
    if (known >= 0) return known != 0;
    known = 0;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!probe) return false;
    if (SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
        known = DrawnByTheProcessor(renderer) ? 1 : 0;
        SDL_DestroyRenderer(renderer);
    }
    SDL_DestroyWindow(probe);
    return known != 0;
}

// The hardware renderer where SDL has one, else its software one; a
// renderer named in SDL_RENDER_DRIVER is taken as it is. The renderer may
// give the window a new native window, made where the old one was first
// placed: it is put where the window is now, and the focus it had goes
// with it.
bool EnsureRenderer(SDL_Window* window) {
    if (Scaled.renderer) return true;
    bool focused = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_Rect place;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.w, &place.h);
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if ((chosen && *chosen) || !OpenGlDrawnByTheProcessor())
        Scaled.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!Scaled.renderer) Scaled.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!Scaled.renderer) return false;
    SDL_SetWindowSize(window, place.w, place.h);
    SDL_SetWindowPosition(window, place.x, place.y);
    if (focused) {
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
    }
    return true;
}

bool EnsureTexture(const GraphicsBuffer* buffer) {
    int width = int(buffer->width), height = int(buffer->height);
    if (Scaled.texture && Scaled.textureBuffer == buffer && Scaled.textureWidth == width &&
        Scaled.textureHeight == height)
        return true;
    DropTextures();
    Scaled.texture =
        SDL_CreateTexture(Scaled.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!Scaled.texture) return false;
    Scaled.textureBuffer = buffer;
    Scaled.textureWidth = width;
    Scaled.textureHeight = height;
    return true;
}

// The colours the window surface paths draw with; true when they differ
// from those the texture holds.
bool TakeColors(const GraphicsBuffer* buffer) {
    uint32_t colors[256];
    const SDL_Palette* palette = SdlBufferColors(buffer);
    for (int i = 0; i < 256; ++i) {
        uint32_t r, g, b;
        if (palette && i < palette->ncolors) {
            r = palette->colors[i].r, g = palette->colors[i].g, b = palette->colors[i].b;
        } else {
            r = buffer->dibColors[i * 4 + 2], g = buffer->dibColors[i * 4 + 1], b = buffer->dibColors[i * 4 + 0];
        }
        colors[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    bool changed = !Scaled.colorsKnown || std::memcmp(colors, Scaled.colors, sizeof colors) != 0;
    std::memcpy(Scaled.colors, colors, sizeof colors);
    Scaled.colorsKnown = true;
    return changed;
}

// One rectangle of palette indices into the texture.
void UploadRect(const GraphicsBuffer* buffer, int x, int y, int w, int h) {
    SDL_Rect area{x, y, w, h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(Scaled.texture, &area, &pixels, &pitch) != 0) return;
    for (int row = 0; row < h; ++row) {
        uint32_t sourceRow = buffer->bottomUp ? buffer->height - 1 - uint32_t(y + row) : uint32_t(y + row);
        const uint8_t* from = buffer->pixels + size_t(sourceRow) * buffer->pitch + size_t(x);
        auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(row) * size_t(pitch));
        for (int column = 0; column < w; ++column) to[column] = Scaled.colors[from[column]];
    }
    SDL_UnlockTexture(Scaled.texture);
}

void Upload(const GraphicsBuffer* buffer, const DrawRect* rects, uint32_t count) {
    if (TakeColors(buffer)) {
        UploadRect(buffer, 0, 0, int(buffer->width), int(buffer->height));
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& d = rects[i];
        int x0 = d.srcX < 0 ? 0 : d.srcX, y0 = d.srcY < 0 ? 0 : d.srcY;
        int x1 = d.srcX + d.srcWidth, y1 = d.srcY + d.srcHeight;
        if (x1 > int(buffer->width)) x1 = int(buffer->width);
        if (y1 > int(buffer->height)) y1 = int(buffer->height);
        if (x1 > x0 && y1 > y0) UploadRect(buffer, x0, y0, x1 - x0, y1 - y0);
    }
}

void DrawOsd(int outputHeight, const FittedPicture& fit) {
    if (!SdlOsdVisible()) {
        SdlDisplay.osdShown = false;
        return;
    }
    SDL_Surface* picture = SdlOsdPicture(outputHeight);
    if (!picture) return;
    std::string text = OnScreenNameLine() + '\n' + OnScreenStatusLine();
    if (!Scaled.osd || Scaled.osdText != text) {
        if (Scaled.osd) SDL_DestroyTexture(Scaled.osd);
        Scaled.osd = SDL_CreateTextureFromSurface(Scaled.renderer, picture);
        Scaled.osdText = text;
    }
    if (!Scaled.osd) return;
    SDL_Rect at = SdlOsdPlace(picture, SDL_Rect{fit.x, fit.y, fit.width, fit.height});
    SDL_RenderCopy(Scaled.renderer, Scaled.osd, nullptr, &at);
    SdlDisplay.osdShown = true;
    SdlDisplay.osdText = text;
}

void Render(const GraphicsBuffer* buffer) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(Scaled.renderer, &width, &height) != 0) return;
    FittedPicture fit = FitPicture(width, height, int32_t(buffer->displayWidth), int32_t(buffer->displayHeight));
    bool exact = IsWholeMultiple(fit, int32_t(buffer->width), int32_t(buffer->height));
    SDL_SetTextureScaleMode(Scaled.texture, exact || NearestWanted() ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(Scaled.renderer, 0, 0, 0, 255);
    SDL_RenderClear(Scaled.renderer);
    SDL_Rect to{fit.x, fit.y, fit.width, fit.height};
    SDL_RenderCopy(Scaled.renderer, Scaled.texture, nullptr, &to);
    DrawOsd(height, fit);
    SDL_RenderPresent(Scaled.renderer);
}

bool Drawable(SDL_Window* window) {
    uint32_t flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void PushPaint() {
    WindowEvent event{};
    event.type = WindowEventType::Paint;
    SdlDisplay.pending.push_back(event);
}

}  // namespace

bool SdlScaledPathWanted(SDL_Window* window) {
    if (Scaled.desktopFullScreen) return true;
    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    SDL_GetWindowSize(window, &width, &height);
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    // A high-density display has more pixels than the window has points.
    return width != SdlDisplay.placedWidth || height != SdlDisplay.placedHeight || pixelWidth != width ||
           pixelHeight != height;
}

bool SdlDrawScaled(GraphicsBuffer* buffer, SDL_Window* window, const DrawRect* rects, uint32_t count) {
    if (!EnsureRenderer(window)) return false;
    if (!Scaled.texture || Scaled.textureBuffer != buffer) {
        if (!EnsureTexture(buffer)) return false;
        Scaled.colorsKnown = false;  // a new texture holds nothing yet
    }
    Upload(buffer, rects, count);
    if (Drawable(window)) Render(buffer);
    return true;
}

bool SdlRedrawScaled(const GraphicsBuffer* buffer) {
    if (!Scaled.renderer || !Scaled.texture || Scaled.textureBuffer != buffer || !SdlDisplay.window) return false;
    if (Drawable(SdlDisplay.window)) Render(buffer);
    return true;
}

bool SdlLeaveScaledPath() {
    if (!Scaled.renderer) return false;
    DropTextures();
    SDL_DestroyRenderer(Scaled.renderer);
    Scaled.renderer = nullptr;
    return true;
}

void SdlForgetBufferTexture(const GraphicsBuffer* buffer) {
    if (Scaled.textureBuffer == buffer) DropTextures();
}

bool SdlInDesktopFullScreen() { return Scaled.desktopFullScreen; }

void SdlToggleDesktopFullScreen() {
    SDL_Window* window = SdlDisplay.window;
    if (!window) return;
    if (!Scaled.desktopFullScreen) {
        int display = SDL_GetWindowDisplayIndex(window);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) != 0) return;
        SDL_GetWindowPosition(window, &Scaled.windowed.x, &Scaled.windowed.y);
        SDL_GetWindowSize(window, &Scaled.windowed.w, &Scaled.windowed.h);
        Scaled.windowedBorderless = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) != 0;
        Scaled.desktopFullScreen = true;
        // By hand rather than through the window manager's full-screen
        // state, so that it covers the display with or without one.
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
    } else {
        Scaled.desktopFullScreen = false;
        SDL_SetWindowBordered(window, Scaled.windowedBorderless ? SDL_FALSE : SDL_TRUE);
        SDL_SetWindowSize(window, Scaled.windowed.w, Scaled.windowed.h);
        SDL_SetWindowPosition(window, Scaled.windowed.x, Scaled.windowed.y);
    }
    PushPaint();
}

bool SdlKeepPlacementForLater(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!Scaled.desktopFullScreen) return false;
    Scaled.windowed = SDL_Rect{x, y, width, height};
    return true;
}

void SdlStopScaled() {
    SdlLeaveScaledPath();
    Scaled.desktopFullScreen = false;
}
