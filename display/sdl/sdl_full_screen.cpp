// The full-screen kinds on SDL. There is no full-screen library to drive
// here: the back-end is that library itself. A mode is a 320 x 240 or
// 320 x 200 picture of palette indices, shown on a window of its own that
// covers the display, at the largest whole multiple that fits, centred,
// with black around it. A frame sent in lands centred in the mode; the
// direct kind's mode is the display memory below, which the player decodes
// into and which is scanned out from the event pump, as a display card
// would. The player window stays hidden meanwhile; the keys typed on the
// full-screen window are the player window's (sdl_display.cpp).
#include <cstring>

#include "display/display_driver.h"
#include "platform/full_screen_mode.h"
#include "display/sdl/sdl_state.h"

namespace {

constexpr int kModeWidth = kFullScreenModeWidth;
constexpr int kLargestModeHeight = 240;
constexpr uint32_t kDirectBytes = 320 * 200;
constexpr uint32_t kScanMilliseconds = 20;

struct FullScreenState {
    SDL_Window* window = nullptr;
    GraphicsBuffer* buffer = nullptr;  // the buffer the window shows, null when none
    int modeHeight = 0;
    uint8_t* screen = nullptr;  // the mode's memory: ownMemory, or displayMemory for the direct kind
    bool playerWasShown = false;
    uint64_t lastScan = 0;
    SDL_Color colors[256] = {};
    uint8_t ownMemory[kModeWidth * kLargestModeHeight] = {};
    uint8_t shown[kModeWidth * kLargestModeHeight] = {};  // what the last drawing showed
    // Lives as long as the process: a direct buffer's pixels point here.
    uint8_t displayMemory[kDirectBytes] = {};
};
FullScreenState FullScreen;

uint32_t ScreenBytes() { return uint32_t(kModeWidth * FullScreen.modeHeight); }

void StorePixel(uint8_t* at, uint32_t value, int bytes) {
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
    std::memcpy(at, reinterpret_cast<const uint8_t*>(&value) + (4 - bytes), size_t(bytes));
#else
    std::memcpy(at, &value, size_t(bytes));
#endif
}

// The whole window: black, and the mode picture scaled by whole pixels in
// its middle, every write kept inside the window surface.
void Draw() {
    SDL_Window* window = FullScreen.window;
    if (!window || !FullScreen.screen) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target || target->w <= 0 || target->h <= 0) return;
    const SDL_PixelFormat* format = target->format;
    const int bytes = format->BytesPerPixel;
    if (bytes < 1 || bytes > 4) return;
    if (format->palette) SDL_SetPaletteColors(format->palette, FullScreen.colors, 0, 256);
    uint32_t mapped[256];
    for (int i = 0; i < 256; ++i)
        mapped[i] = bytes == 1 && format->palette
                        ? uint32_t(i)
                        : SDL_MapRGB(format, FullScreen.colors[i].r, FullScreen.colors[i].g, FullScreen.colors[i].b);
    SDL_FillRect(target, nullptr, SDL_MapRGB(format, 0, 0, 0));

    std::memcpy(FullScreen.shown, FullScreen.screen, ScreenBytes());
    int modeHeight = FullScreen.modeHeight;
    int scale = target->w / kModeWidth < target->h / modeHeight ? target->w / kModeWidth : target->h / modeHeight;
    if (scale < 1) scale = 1;
    int left = (target->w - kModeWidth * scale) / 2, top = (target->h - modeHeight * scale) / 2;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    auto* pixels = static_cast<uint8_t*>(target->pixels);
    for (int y = 0; y < modeHeight * scale; ++y) {
        int row = top + y;
        if (row < 0 || row >= target->h) continue;
        const uint8_t* source = FullScreen.shown + (y / scale) * kModeWidth;
        uint8_t* line = pixels + size_t(row) * size_t(target->pitch);
        for (int x = 0; x < kModeWidth * scale; ++x) {
            int column = left + x;
            if (column < 0 || column >= target->w) continue;
            StorePixel(line + size_t(column) * size_t(bytes), mapped[source[x / scale]], bytes);
        }
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(window);
    FullScreen.lastScan = SDL_GetTicks64();
}

void TakeColors(const GraphicsBuffer* buffer) {
    for (int i = 0; i < 256; ++i)
        FullScreen.colors[i] = SDL_Color{buffer->dibColors[i * 4 + 2], buffer->dibColors[i * 4 + 1],
                                         buffer->dibColors[i * 4 + 0], 255};
}

bool Shows(const GraphicsBuffer* buffer) { return buffer && buffer == FullScreen.buffer && FullScreen.window; }

}  // namespace

// SDL's drivers without a window system have no screen to cover.
bool SdlFullScreenAvailable() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

bool SdlOpenFullScreen(GraphicsBuffer* buffer) {
    if (FullScreen.window) return false;  // one full-screen buffer at a time
    int display = SdlDisplay.window ? SDL_GetWindowDisplayIndex(SdlDisplay.window) : 0;
    if (display < 0) display = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    // A full-screen window that loses the focus stays where it is: the
    // player decides what an inactive screen means.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Borderless and as large as the display, so that it covers the screen
    // even where no window manager takes the full-screen request.
    SDL_Window* window = SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    FullScreen.window = window;
    FullScreen.buffer = buffer;
    FullScreen.modeHeight = buffer->kind == kKindFullScreen240 ? 240 : 200;
    FullScreen.screen = buffer->kind == kKindFullScreenDirect ? FullScreen.displayMemory : FullScreen.ownMemory;
    std::memset(FullScreen.screen, 0, ScreenBytes());
    TakeColors(buffer);
    buffer->fullScreenWindow = window;

    FullScreen.playerWasShown = false;
    if (SdlDisplay.window) {
        FullScreen.playerWasShown = (SDL_GetWindowFlags(SdlDisplay.window) & SDL_WINDOW_SHOWN) != 0;
        if (FullScreen.playerWasShown) SDL_HideWindow(SdlDisplay.window);
    }
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    buffer->fullScreenActive = (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
    Draw();
    return true;
}

void SdlCloseFullScreen(GraphicsBuffer* buffer) {
    if (!Shows(buffer)) return;
    SDL_DestroyWindow(FullScreen.window);
    FullScreen.window = nullptr;
    FullScreen.buffer = nullptr;
    FullScreen.screen = nullptr;
    FullScreen.modeHeight = 0;
    buffer->fullScreenWindow = nullptr;
    buffer->fullScreenActive = 0;
    if (SdlDisplay.window && FullScreen.playerWasShown) SDL_ShowWindow(SdlDisplay.window);
    FullScreen.playerWasShown = false;
}

void SdlStopFullScreen() {
    if (FullScreen.buffer) SdlCloseFullScreen(FullScreen.buffer);
}

uint8_t* SdlDisplayMemory() { return FullScreen.displayMemory; }

// The frame (pitch x height bytes, bottom row first) centred in the mode;
// rows or columns beyond the mode are left out.
void SdlPresentFullScreen(GraphicsBuffer* buffer) {
    if (!Shows(buffer) || buffer->kind == kKindFullScreenDirect || !buffer->pixels) return;
    const int32_t rows = int32_t(buffer->height);
    PlaceFrameInMode(FullScreen.screen, FullScreen.modeHeight, buffer->pixels, int32_t(buffer->pitch), rows,
                     buffer->bottomUp != 0, rows);
    Draw();
}

void SdlSendPaletteToFullScreen(GraphicsBuffer* buffer) {
    if (!Shows(buffer)) return;
    TakeColors(buffer);
    Draw();
}

SDL_Window* SdlFullScreenWindow() { return FullScreen.window; }

// The direct kind's display memory, drawn again when it has changed since
// the last drawing, at most every kScanMilliseconds.
void SdlScanOutFullScreen() {
    if (!FullScreen.window || FullScreen.screen != FullScreen.displayMemory) return;
    uint64_t now = SDL_GetTicks64();
    if (now - FullScreen.lastScan < kScanMilliseconds) return;
    FullScreen.lastScan = now;
    if (std::memcmp(FullScreen.shown, FullScreen.screen, ScreenBytes()) != 0) Draw();
}

void SdlFullScreenWindowEvent(const SDL_WindowEvent& event) {
    GraphicsBuffer* buffer = FullScreen.buffer;
    if (!FullScreen.window || !buffer) return;
    switch (event.event) {
        // The mode's memory is ours and never lost: the picture only has to
        // be drawn again, never sent again or put back.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            buffer->fullScreenActive = 1;
            Draw();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            buffer->fullScreenActive = 0;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
            Draw();
            break;
        default:
            break;
    }
}
