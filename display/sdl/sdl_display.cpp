#include "display/sdl/sdl_display.h"

#include <cstring>

#include "display/dropped_files.h"
#include "display/on_screen_display.h"
#include "display/player_window.h"
#include "display/present.h"
#include "display/static_colors.h"
#include "display/sdl/sdl_keys.h"
#include "display/sdl/sdl_state.h"
#include "platform/platform.h"

SdlDisplayState SdlDisplay;

namespace {

bool Start(DisplayDevice* device) {
    // Ctrl+C in the terminal ends the player as any program; without this
    // SDL would turn it into a quit event that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window surface must be in the screen's own format (8 or 16 bits
    // for the direct path), not a texture of SDL's choosing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    *device = DisplayDevice{};
    device->bitsPerPixel = SDL_BITSPERPIXEL(mode.format);
    device->deviceColors = 0;  // no system colours are reserved
    device->noStaticPalette = false;
    device->setDibColorTable = true;
    device->createDibSection = true;
    device->wing = false;
    device->directSurface = true;  // the window surface can be written directly
    device->fullScreenLibrary = SdlFullScreenAvailable();
    device->screenWidth = mode.w;
    device->screenHeight = mode.h;
    SdlDisplay.started = true;
    return true;
}

void Stop() {
    if (!SdlDisplay.started) return;
    SdlStopFullScreen();
    SdlStopScaled();
    SdlStopOsd();
    if (SdlDisplay.window) SDL_DestroyWindow(SdlDisplay.window);
    SdlDisplay.window = nullptr;
    SdlDisplay.pending.clear();
    SdlDisplay.osdShown = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SdlDisplay.started = false;
}

SDL_Window* AsWindow(void* window) {
    return window && window == SdlDisplay.window ? static_cast<SDL_Window*>(window) : nullptr;
}

// The player's title; the plain default caption carries the file name.
void ApplyTitle(SDL_Window* window) {
    SDL_SetWindowTitle(window, TitleWithFileName(SdlDisplay.requestedTitle.c_str()).c_str());
    SdlDisplay.titleGeneration = OnScreen.fileGeneration;
}

void* MakeWindow(const WindowLook& look) {
    if (SdlDisplay.window) return nullptr;  // one player window at a time
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!look.caption) flags |= SDL_WINDOW_BORDERLESS;
    SdlDisplay.requestedTitle = look.title ? look.title : "";
    // SDL sizes and places the client area; the frame is the window
    // manager's, so the player sees a frame of 0 and centres the client.
    SDL_Window* window = SDL_CreateWindow(TitleWithFileName(SdlDisplay.requestedTitle.c_str()).c_str(), look.x,
                                          look.y, look.width, look.height, flags);
    if (!window) return nullptr;
    SdlDisplay.window = window;
    SdlDisplay.titleGeneration = OnScreen.fileGeneration;
    SdlDisplay.placedWidth = look.width;
    SdlDisplay.placedHeight = look.height;
    return window;
}

void DestroyWindow(void* window) {
    SDL_Window* w = AsWindow(window);
    if (!w) return;
    SdlStopScaled();
    SDL_DestroyWindow(w);
    SdlDisplay.window = nullptr;
    WindowEvent event{};
    event.type = WindowEventType::Destroyed;
    SdlDisplay.pending.push_back(event);
}

// The window's own corner is its client's corner: the player places and
// snaps the client area with no offset.
constexpr int32_t kClientLeft = 0;

void ClientGeometry(void* window, int32_t* clientWidth, int32_t* clientHeight, int32_t* screenX,
                    int32_t* screenY) {
    int w = 0, h = 0, x = 0, y = 0;
    if (SDL_Window* sdl = AsWindow(window)) {
        SDL_GetWindowSize(sdl, &w, &h);
        SDL_GetWindowPosition(sdl, &x, &y);
    }
    *clientWidth = w;
    *clientHeight = h;
    *screenX = kClientLeft;
    *screenY = 0;
    (void)x;
    (void)y;
}

void MoveWindow(void* window, int32_t x, int32_t y, int32_t width, int32_t height) {
    SDL_Window* w = AsWindow(window);
    if (!w || width <= 0 || height <= 0) return;
    x = SnapWindowX(x, kClientLeft);
    SdlDisplay.placedWidth = width;
    SdlDisplay.placedHeight = height;
    if (SdlKeepPlacementForLater(x, y, width, height)) return;
    SDL_SetWindowSize(w, width, height);
    SDL_SetWindowPosition(w, x, y);
}

void ShowWindow(void* window) {
    SDL_Window* w = AsWindow(window);
    if (!w) return;
    SDL_ShowWindow(w);
    SDL_RaiseWindow(w);
}

void SetWindowTitle(void* window, const char* title) {
    SDL_Window* w = AsWindow(window);
    if (!w) return;
    SdlDisplay.requestedTitle = title ? title : "";
    ApplyTitle(w);
}

// SDL's drivers without a window system (dummy, offscreen) never give a
// window the focus; with nothing else on their screen the player is always
// in front.
bool WithoutWindowSystem() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool HasFocus(void* window) {
    SDL_Window* w = AsWindow(window);
    if (!w) return false;
    return WithoutWindowSystem() || (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Moves that leave the client's left edge off a multiple of 8 are put right,
// as the player window asks for every move.
void KeepSnapped(SDL_Window* window, int32_t x, int32_t y) {
    int32_t snapped = SnapWindowX(x, kClientLeft);
    if (snapped != x) SDL_SetWindowPosition(window, snapped, y);
}

// F11 and Alt+Enter toggle the desktop full screen; the player never sees them.
bool IsFullScreenToggle(const SDL_KeyboardEvent& key) {
    uint16_t mod = key.keysym.mod;
    bool alt = (mod & KMOD_ALT) != 0, others = (mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) != 0;
    if (key.keysym.sym == SDLK_F11) return !alt && !others;
    return alt && !others && (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER);
}

// Turns one SDL event into window events for the pending queue.
void Translate(const SDL_Event& e) {
    SDL_Window* window = SdlDisplay.window;
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
        // Dropped anywhere on the player's windows, played after the current file.
        if (e.type == SDL_DROPFILE && window) QueueDroppedFile(e.drop.file);
        SDL_free(e.drop.file);
        return;
    }
    if (!window) return;
    SDL_Window* fullScreen = SdlFullScreenWindow();
    uint32_t fullScreenId = fullScreen ? SDL_GetWindowID(fullScreen) : 0;
    WindowEvent out[kMaxEventsPerSdlEvent];
    int count = 0;
    if (e.type == SDL_WINDOWEVENT && fullScreenId && e.window.windowID == fullScreenId) {
        // Closing the full-screen window asks the player to end, as its own would.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            WindowEvent event{};
            event.type = WindowEventType::CloseRequest;
            out[count++] = event;
        } else {
            SdlFullScreenWindowEvent(e.window);
        }
    } else if (e.type == SDL_WINDOWEVENT) {
        if (e.window.windowID != SDL_GetWindowID(window)) return;
        WindowEvent event{};
        switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                event.type = WindowEventType::CloseRequest;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                event.type = WindowEventType::Paint;
                break;
            case SDL_WINDOWEVENT_MOVED:
                if (SdlInDesktopFullScreen()) return;
                event.type = WindowEventType::PositionChanging;
                event.x = e.window.data1;
                KeepSnapped(window, e.window.data1, e.window.data2);
                break;
            default:
                return;
        }
        out[count++] = event;
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
        // Every second click of a run toggles, so that quick double clicks
        // one after the other each count.
        if (e.button.windowID == SDL_GetWindowID(window) && e.button.button == SDL_BUTTON_LEFT &&
            e.button.clicks >= 2 && e.button.clicks % 2 == 0 && !fullScreen)
            SdlToggleDesktopFullScreen();
        return;
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT) {
        uint32_t id = e.type == SDL_KEYDOWN ? e.key.windowID : e.text.windowID;
        // The full-screen window's keys are the player window's.
        if (id != 0 && id != SDL_GetWindowID(window) && id != fullScreenId) return;
        if (e.type == SDL_KEYDOWN && IsFullScreenToggle(e.key)) {
            if (!fullScreen && e.key.repeat == 0) SdlToggleDesktopFullScreen();
            return;
        }
        count = TranslateSdlKeyEvent(e, out, kMaxEventsPerSdlEvent);
    }
    for (int i = 0; i < count; ++i) SdlDisplay.pending.push_back(out[i]);
}

// The window's own upkeep between frames: the title follows the file, and
// the on-screen display comes, changes and goes even while nothing plays.
void Upkeep() {
    SDL_Window* window = SdlDisplay.window;
    if (!window) return;
    if (SdlDisplay.titleGeneration != OnScreen.fileGeneration) ApplyTitle(window);
    GraphicsBuffer* buffer = SdlDisplay.buffer;
    if (!buffer || buffer->window != window || buffer->fullScreen || !buffer->pixels) return;
    bool visible = SdlOsdVisible();
    if (!visible && !SdlDisplay.osdShown) return;
    if (visible && SdlDisplay.osdShown && SdlDisplay.osdText == OnScreenNameLine() + '\n' + OnScreenStatusLine())
        return;
    if (SdlRedrawScaled(buffer)) return;
    DrawRect whole = DrawRectFor(buffer, 0, 0, PresentRect{0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height)});
    SdlDrawRects(buffer, nullptr, &whole, 1);
}

bool NextEvent(WindowEvent* event) {
    SdlScanOutFullScreen();
    Upkeep();
    SDL_Event e;
    while (SdlDisplay.pending.empty() && SDL_PollEvent(&e)) Translate(e);
    if (SdlDisplay.pending.empty()) return false;
    *event = SdlDisplay.pending.front();
    SdlDisplay.pending.pop_front();
    return true;
}

void Idle() {
    SdlScanOutFullScreen();
    Upkeep();
    YieldBriefly();
}

// The direct full-screen kind is scanned out from the pump every 20 ms.
constexpr uint32_t kLongestFullScreenWait = 20;

void WaitForInputOrTime(uint32_t milliseconds) {
    SdlScanOutFullScreen();
    if (!SdlDisplay.pending.empty() || milliseconds == 0) return;
    if (SdlFullScreenWindow() && milliseconds > kLongestFullScreenWait) milliseconds = kLongestFullScreenWait;
    // Without a window system SDL could only wait by polling: a plain sleep
    // does the same without the wake-ups.
    const char* video = SDL_GetCurrentVideoDriver();
    if (video && (!SDL_strcmp(video, "dummy") || !SDL_strcmp(video, "offscreen"))) {
        SDL_Delay(milliseconds);
        return;
    }
    SDL_WaitEventTimeout(nullptr, int(milliseconds));
}

void ReadSystemPalette(uint8_t* rgb) { StandInSystemPalette(rgb); }

}  // namespace

// SDL changes no desktop resolution for a windowed player and reaches no
// other programs' windows: those slots keep their defaults.
const DisplayDriver SdlDisplayDriver = {
    .name = "sdl",
    .Start = Start,
    .Stop = Stop,
    .MakeWindow = MakeWindow,
    .DestroyWindow = DestroyWindow,
    .ClientGeometry = ClientGeometry,
    .MoveWindow = MoveWindow,
    .ShowWindow = ShowWindow,
    .SetWindowTitle = SetWindowTitle,
    .HasFocus = HasFocus,
    .NextEvent = NextEvent,
    .IdleBriefly = Idle,
    .OpenSurface = SdlOpenSurface,
    .CloseSurface = SdlCloseSurface,
    .DisplayMemory = SdlDisplayMemory,
    .DrawRects = SdlDrawRects,
    .PresentFullScreen = SdlPresentFullScreen,
    .CreatePalette = SdlCreatePalette,
    .DeletePalette = SdlDeletePalette,
    .SendPaletteToFullScreen = SdlSendPaletteToFullScreen,
    .ReadSystemPalette = ReadSystemPalette,
    .ShowMessageBox = SdlShowMessageBox,
    .SetWindowBuffer = SdlSetWindowBuffer,
    .WaitForInput = WaitForInputOrTime,
};
