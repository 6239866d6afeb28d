/*
 * Implements a display back-end with no real window or input. One static HeadlessScreen remembers
 * the player window's look and place, so geometry queries answer as if a framed window existed.
 * DestroyWindow leaves a flag that NextEvent turns into a single Destroyed event. Windowed buffers
 * get ordinary memory here, drawing is dropped, and waiting is a plain sleep.
 */
#include "display/headless/headless_display.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/aligned_memory.h"

namespace {

constexpr uint32_t kDisplayMemoryBytes = 320 * 200;
constexpr int32_t kFrameBorder = 4;
constexpr int32_t kThinBorder = 1;
constexpr int32_t kCaptionHeight = 19;

// One player window at a time; its handle is only ever compared.
struct HeadlessScreen {
    bool windowOpen = false;
    WindowLook look{};
    bool destroyedPending = false;
    uint8_t displayMemory[kDisplayMemoryBytes] = {};
};

HeadlessScreen& Screen() {
    static HeadlessScreen screen;
    return screen;
}

// The address stays the same for the whole run, so the handle of a closed window equals that of
// the next one.
void* PlayerHandle() { return &Screen(); }

bool Start(DisplayDevice* device) {
    *device = DisplayDevice{};
    return true;
}

// Closes the window without queueing a Destroyed event, unlike DestroyWindow.
void Stop() { Screen().windowOpen = false; }

void* MakeWindow(const WindowLook& look) {
    HeadlessScreen& s = Screen();
    // A second window is refused until the first is destroyed or the back-end stops.
    if (s.windowOpen) return nullptr;
    s.windowOpen = true;
    s.look = look;
    s.look.title = nullptr;  // not kept past the call
    return PlayerHandle();
}

void DestroyWindow(void* window) {
    HeadlessScreen& s = Screen();
    // Ignoring foreign handles and repeated calls keeps it to one Destroyed event for each window.
    if (window != PlayerHandle() || !s.windowOpen) return;
    s.windowOpen = false;
    s.destroyedPending = true;
}

// Works back from the outer size. With dialog frame, thin border and caption, side is 4 + 1 = 5
// and top is 5 + 19 = 24, so a 330 x 229 window has a 320 x 200 client area. The top already
// includes one side; the bottom edge takes another.
void ClientGeometry(void*, int32_t* clientWidth, int32_t* clientHeight, int32_t* screenX, int32_t* screenY) {
    const WindowLook& look = Screen().look;
    int32_t side, top;
    HeadlessWindowFrame(look, &side, &top);
    *clientWidth = look.width - 2 * side;
    *clientHeight = look.height - top - side;
    *screenX = look.x + side;
    *screenY = look.y + top;
}

// Takes the outer position and size, frame included, which ClientGeometry then reduces.
void MoveWindow(void*, int32_t x, int32_t y, int32_t width, int32_t height) {
    WindowLook& look = Screen().look;
    look.x = x;
    look.y = y;
    look.width = width;
    look.height = height;
}

bool HasFocus(void* window) { return Screen().windowOpen && window == PlayerHandle(); }

bool NextEvent(WindowEvent* event) {
    HeadlessScreen& s = Screen();
    if (!s.destroyedPending) return false;
    s.destroyedPending = false;
    *event = WindowEvent{};
    event->type = WindowEventType::Destroyed;
    return true;
}

// No input ever arrives here: the time is slept away.
void WaitForInputOrTime(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool OpenSurface(GraphicsBuffer* buffer, uint32_t) {
    // A full-screen buffer already has its pixels from BuildKind, so marking it active is enough;
    // other buffers get theirs below.
    if (buffer->fullScreen) {
        buffer->fullScreenActive = 1;
        return true;
    }
    buffer->bottomUp = 0;
    buffer->pixels = static_cast<uint8_t*>(AlignedAlloc(buffer->pitch * buffer->height));
    return buffer->pixels != nullptr;
}

// Frees just what OpenSurface allocated. Full-screen memory is left to FreeBufferMemory, and
// pixels is nulled so that a second call does not pass on a freed pointer.
void CloseSurface(GraphicsBuffer* buffer) {
    if (buffer->kind == kKindDibSection) {
        AlignedFree(buffer->pixels);
        buffer->pixels = nullptr;
    }
}

uint8_t* DisplayMemory() { return Screen().displayMemory; }
void DrawRects(GraphicsBuffer*, void*, const DrawRect*, uint32_t) {}
// Palette objects are only handed back to DeletePalette; one stands for all.
void* CreatePalette(GraphicsBuffer*, const uint8_t*, uint32_t) { return PlayerHandle(); }
// Reports success for each mode, so a player asking for a resolution carries on although nothing
// changes.
int32_t SetResolution(int32_t) { return 1; }

void ShowMessageBox(void*, const char* caption, const char* message, bool error) {
    WriteMessageBoxText(caption, message, error);
}

}  // namespace

void HeadlessWindowFrame(const WindowLook& look, int32_t* side, int32_t* top) {
    *side = (look.dialogFrame ? kFrameBorder : 0) + (look.thinBorder ? kThinBorder : 0);
    *top = *side + (look.caption ? kCaptionHeight : 0);
}

// Carriage returns are dropped, so a CR LF pair in the message gives one line break. The message
// must not be null.
void WriteMessageBoxText(const char* caption, const char* message, bool error) {
    std::fprintf(stderr, "%s%s\n", error ? "[error] " : "", caption);
    for (const char* p = message; *p; ++p)
        if (*p != '\r') std::fputc(*p, stderr);
    std::fputc('\n', stderr);
}

// Slots not named here are null and get their fallbacks in StartDriver; DeletePalette, for one,
// becomes a no-op, which suits the shared palette handle.
const DisplayDriver HeadlessDisplayDriver = {
    .name = "headless",
    .Start = Start,
    .Stop = Stop,
    .MakeWindow = MakeWindow,
    .DestroyWindow = DestroyWindow,
    .ClientGeometry = ClientGeometry,
    .MoveWindow = MoveWindow,
    .HasFocus = HasFocus,
    .NextEvent = NextEvent,
    .OpenSurface = OpenSurface,
    .CloseSurface = CloseSurface,
    .DisplayMemory = DisplayMemory,
    .DrawRects = DrawRects,
    .CreatePalette = CreatePalette,
    .SetResolution = SetResolution,
    .ShowMessageBox = ShowMessageBox,
    .WaitForInput = WaitForInputOrTime,
};
