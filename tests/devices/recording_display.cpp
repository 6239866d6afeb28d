/*
 * A display back-end without a display: one virtual screen per process, reached through
 * `Screen()`. The driver functions take their answers from the configuration, note what they were
 * asked in the record, and copy presented pixels into a client image that tests can inspect. The
 * functions at the end are the tests' side: they queue input, set hooks and register windows of
 * other programs. `ConfigureHeadlessDisplay` clears all this and installs the driver, so it comes
 * before hooks, windows or events are set up. Nothing is locked, so driver and test are expected
 * to share a thread.
 */
#include "devices/recording_display.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

#include "platform/aligned_memory.h"
#include "display/headless/headless_display.h"
#include "display/static_colors.h"
#include "platform/platform.h"

namespace {

// The number of WM_COPYDATA, for which `Send` answers 1 in place of the window's own answer.
constexpr uint32_t kCopyDataMessage = 0x004A;
// Only compared, never dereferenced. A foreign window needs another number, since `IsWindowHandle`
// checks for the player first.
const uintptr_t kPlayerWindowHandle = 0x51A0;

struct ForeignWindow {
    std::string title;
    intptr_t answer;
};

// The back-end's whole state, one virtual screen per process.
struct HeadlessScreen {
    HeadlessConfig config;
    HeadlessRecord record;
    HeadlessWindow window;
    bool windowOpen = false;
    bool focused = true;
    std::deque<WindowEvent> events;
    // Set when the pump hook has run, and cleared when `NextEvent` reports an empty queue, which
    // ends the pump.
    bool hookRanThisPump = false;
    std::function<void()> pumpHook;
    std::function<void()> idleHook;
    std::map<uintptr_t, ForeignWindow> foreign;
    uint8_t displayMemory[320 * 200] = {};
    std::vector<uint32_t> columns;  // scratch of the stretched copy
};

HeadlessScreen& Screen() {
    // Built at the first call rather than as a global, because the configuration's constructor
    // calls into another source file, whose globals might not be ready yet.
    static HeadlessScreen screen;
    return screen;
}

void* PlayerHandle() { return reinterpret_cast<void*>(kPlayerWindowHandle); }

void Post(WindowEvent event) {
    Screen().events.push_back(event);
}

bool Start(DisplayDevice* device) {
    *device = Screen().config.device;
    return true;
}

void Stop() {}

// Only one player window can be open at a time; a second request fails like a configured failure.
// The old window's data is cleared first, so its title and shown flag do not carry over. Width and
// height are those of the outer window, frame included.
void* MakeWindow(const WindowLook& look) {
    HeadlessScreen& s = Screen();
    if (!s.config.windowOpens || s.windowOpen) return nullptr;
    s.window = HeadlessWindow{};
    s.window.x = look.x;
    s.window.y = look.y;
    s.window.width = look.width;
    s.window.height = look.height;
    s.window.look = look;
    s.window.title = look.title ? look.title : "";
    s.windowOpen = true;
    return PlayerHandle();
}

// A foreign handle or a second call does nothing, so each window yields one Destroyed event. It
// queues behind events already waiting, while the window counts as closed at once.
void DestroyWindow(void* window) {
    HeadlessScreen& s = Screen();
    if (window != PlayerHandle() || !s.windowOpen) return;
    s.windowOpen = false;
    WindowEvent event{};
    event.type = WindowEventType::Destroyed;
    Post(event);
}

// The frame is `side` wide at the left, right and bottom and `top` high above. With side 4 and top
// 23, a window of 328 x 227 has a client area of 320 x 200, starting 4 right of and 23 below the
// window's corner.
void ClientGeometry(void*, int32_t* clientWidth, int32_t* clientHeight, int32_t* screenX, int32_t* screenY) {
    const HeadlessWindow& w = Screen().window;
    int32_t side, top;
    HeadlessWindowFrame(w.look, &side, &top);
    *clientWidth = w.width - 2 * side;
    *clientHeight = w.height - top - side;
    *screenX = w.x + side;
    *screenY = w.y + top;
}

void MoveWindow(void*, int32_t x, int32_t y, int32_t width, int32_t height) {
    HeadlessWindow& w = Screen().window;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
}

void ShowWindow(void*) { Screen().window.shown = true; }

void SetWindowTitle(void*, const char* title) {
    Screen().window.title = title;
    Screen().record.titles.push_back(title);
}

bool HasFocus(void* window) {
    HeadlessScreen& s = Screen();
    return s.focused && s.windowOpen && window == PlayerHandle();
}

// When the queue runs dry, the hook gets one chance per pump to post input, which is then
// delivered in the same pump. If it posts one key, this call returns the key and the next returns
// false and arms the hook again. Without the flag, a hook that posts every time would keep the
// caller's loop from ending.
bool NextEvent(WindowEvent* event) {
    HeadlessScreen& s = Screen();
    if (s.events.empty() && !s.hookRanThisPump) {
        s.hookRanThisPump = true;
        if (s.pumpHook) s.pumpHook();
    }
    if (s.events.empty()) {
        s.hookRanThisPump = false;
        return false;
    }
    *event = s.events.front();
    s.events.pop_front();
    return true;
}

void IdleBriefly() {
    if (Screen().idleHook)
        Screen().idleHook();
    else
        YieldBriefly();
}

// No input ever arrives here: the time is slept away (or handed to the
// tests' hook, which moves their clock).
void WaitForInputOrTime(uint32_t milliseconds) {
    // The hook is not told the duration; it decides for itself how far the clock moves.
    if (Screen().idleHook)
        Screen().idleHook();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Only a windowed buffer gets its pixels here, `pitch` bytes for each row and uncleared, and
// `CloseSurface` frees them. The full-screen path allocates nothing and just reports the
// configured outcome.
bool OpenSurface(GraphicsBuffer* buffer, uint32_t) {
    HeadlessScreen& s = Screen();
    if (buffer->fullScreen) {
        if (!s.config.fullScreenOpens) return false;
        buffer->fullScreenActive = s.config.fullScreenActive ? 1 : 0;
        return true;
    }
    // A DIB section: top-down where colour tables can be set, else the
    // bottom-up rows that WinG would recommend.
    buffer->bottomUp = s.config.device.setDibColorTable ? 0 : 1;
    buffer->pixels = static_cast<uint8_t*>(AlignedAlloc(buffer->pitch * buffer->height));
    return buffer->pixels != nullptr;
}

void CloseSurface(GraphicsBuffer* buffer) {
    if (buffer->kind == kKindDibSection) {
        AlignedFree(buffer->pixels);
        buffer->pixels = nullptr;
    }
}

uint8_t* DisplayMemory() { return Screen().config.displayMemory ? Screen().displayMemory : nullptr; }

// Image row 0 is the top one. In a bottom-up buffer of 200 rows it lies in memory row 199. The row
// must be below `height`; `CopyRect` checks that before it calls.
const uint8_t* BufferRow(const GraphicsBuffer* buffer, uint32_t imageRow) {
    uint32_t memoryRow = buffer->bottomUp ? buffer->height - 1 - imageRow : imageRow;
    return buffer->pixels + size_t(memoryRow) * buffer->pitch;
}

// The client image is cleared only when its size changes. Otherwise it keeps the earlier picture,
// so that partial updates add up as on a real window.
void SizeClient(const GraphicsBuffer* buffer) {
    HeadlessRecord& r = Screen().record;
    if (r.clientWidth != buffer->displayWidth || r.clientHeight != buffer->displayHeight) {
        r.clientWidth = buffer->displayWidth;
        r.clientHeight = buffer->displayHeight;
        r.client.assign(size_t(r.clientWidth) * r.clientHeight, 0);
    }
}

// Copies one rectangle onto the virtual client area, nearest pixel, inside
// both the buffer and the client.
void CopyRect(const GraphicsBuffer* buffer, const DrawRect& d) {
    HeadlessRecord& r = Screen().record;
    // Empty and negative sizes end here, which also keeps the divisions by the destination size
    // below from dividing by zero.
    if (d.destWidth <= 0 || d.destHeight <= 0 || d.srcWidth <= 0 || d.srcHeight <= 0) return;
    // The client columns this rectangle covers, and the buffer column of each.
    int64_t firstX = d.destX < 0 ? 0 : d.destX;
    int64_t endX = int64_t(d.destX) + d.destWidth;
    if (endX > int64_t(r.clientWidth)) endX = r.clientWidth;
    if (firstX >= endX) return;
    bool sameSize = d.destWidth == d.srcWidth && d.destHeight == d.srcHeight;
    // Kept in the screen so that its storage is reused from one rectangle to the next.
    std::vector<uint32_t>& columns = Screen().columns;
    if (!sameSize) {
        columns.clear();
        for (int64_t cx = firstX; cx < endX; ++cx) {
            // Scales the offset within the rectangle, rounding down: from 320 to 640 columns,
            // offset 5 takes source column 2. The offset is never negative, because `firstX` is
            // not left of `destX`.
            int64_t sx = d.srcX + (cx - d.destX) * d.srcWidth / d.destWidth;
            // UINT32_MAX marks a column outside the buffer; the client pixel there keeps its old
            // value.
            columns.push_back(sx >= 0 && sx < int64_t(buffer->width) ? uint32_t(sx) : UINT32_MAX);
        }
    }
    for (int32_t y = 0; y < d.destHeight; ++y) {
        int64_t cy = int64_t(d.destY) + y;
        int64_t sy = d.srcY + int64_t(y) * d.srcHeight / d.destHeight;
        if (cy < 0 || cy >= r.clientHeight || sy < 0 || sy >= buffer->height) continue;
        const uint8_t* row = BufferRow(buffer, uint32_t(sy));
        uint8_t* out = r.client.data() + size_t(cy) * r.clientWidth;
        if (sameSize) {
            // Clipping at the client's left edge moves the source start along: with `destX` -10
            // and `srcX` 0, copying starts at client column 0 and source column 10.
            int64_t sx = d.srcX + (firstX - d.destX);
            int64_t count = endX - firstX;
            if (sx < 0 || sx + count > int64_t(buffer->width)) continue;
            std::memcpy(out + firstX, row + sx, size_t(count));
            continue;
        }
        for (int64_t cx = firstX; cx < endX; ++cx) {
            uint32_t sx = columns[size_t(cx - firstX)];
            if (sx != UINT32_MAX) out[cx] = row[sx];
        }
    }
}

// Makes one present per call, whatever the count, and records the rectangles as they were passed,
// before any clipping. The client must be sized first because `CopyRect` clips against it.
void DrawRects(GraphicsBuffer* buffer, void*, const DrawRect* rects, uint32_t count) {
    SizeClient(buffer);
    HeadlessPresent present;
    present.rects.assign(rects, rects + count);
    for (uint32_t i = 0; i < count; ++i) CopyRect(buffer, rects[i]);
    Screen().record.presents.push_back(std::move(present));
}

void PresentFullScreen(GraphicsBuffer* buffer) {
    SizeClient(buffer);
    // The whole buffer stretched over the whole display: 320 x 200 shown at 640 x 400 doubles each
    // pixel both ways.
    DrawRect whole{0, 0, int32_t(buffer->displayWidth), int32_t(buffer->displayHeight),
                   0, 0, int32_t(buffer->width), int32_t(buffer->height), 0};
    CopyRect(buffer, whole);
    HeadlessPresent present;
    present.fullScreen = true;
    Screen().record.presents.push_back(present);
}

void* CreatePalette(GraphicsBuffer*, const uint8_t* entries, uint32_t count) {
    HeadlessRecord& r = Screen().record;
    // Cleared first, so that after a palette of fewer than 256 entries the rest reads as zero, not
    // as the one before.
    std::memset(r.lastPalette, 0, sizeof r.lastPalette);
    std::memcpy(r.lastPalette, entries, size_t(count > 256 ? 256 : count) * 4);
    ++r.palettesMade;
    // The running count serves as the handle, so the first is 1 and not null, and each palette
    // since the last configuration has its own.
    return reinterpret_cast<void*>(uintptr_t(r.palettesMade));
}

void DeletePalette(void*) {}

void SendPaletteToFullScreen(GraphicsBuffer*) { ++Screen().record.fullScreenPalettes; }

void ReadPalette(uint8_t* rgb768) { std::memcpy(rgb768, Screen().config.systemPalette, 768); }

int32_t SetResolution(int32_t mode) {
    Screen().record.resolutions.push_back(mode);
    return Screen().config.resolutionResult;
}

bool IsWindowHandle(void* window) {
    HeadlessScreen& s = Screen();
    if (window == PlayerHandle()) return s.windowOpen;
    return s.foreign.count(reinterpret_cast<uintptr_t>(window)) != 0;
}

// Gives an empty string for an unknown window, and for the player's own, which is not in the list.
// A long title is cut to fit and still terminated; with capacity 0 the buffer is not touched.
void WindowText(void* window, char* text, uint32_t capacity) {
    if (capacity == 0) return;
    text[0] = 0;
    auto it = Screen().foreign.find(reinterpret_cast<uintptr_t>(window));
    if (it == Screen().foreign.end()) return;
    std::snprintf(text, capacity, "%s", it->second.title.c_str());
}

// A message to an unregistered window returns 0 and leaves no record. `data` must be
// zero-terminated text, since it is copied up to its first zero byte and `size` is only noted.
intptr_t Send(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, uint32_t code,
              uint32_t size, const void* data) {
    HeadlessScreen& s = Screen();
    auto it = s.foreign.find(reinterpret_cast<uintptr_t>(window));
    if (it == s.foreign.end()) return 0;
    HeadlessMessage m{reinterpret_cast<uintptr_t>(window), message, wParam, lParam, code, size, {}};
    if (data) m.copyText = static_cast<const char*>(data);
    s.record.messages.push_back(m);
    return message == kCopyDataMessage ? 1 : it->second.answer;
}

intptr_t SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Send(window, message, wParam, lParam, 0, 0, nullptr);
}

intptr_t SendCopyData(void* window, uintptr_t wParam, uint32_t code, uint32_t size, const void* data) {
    return Send(window, kCopyDataMessage, wParam, 0, code, size, data);
}

// Returns without waiting for anyone. The record joins caption and text with a bar, as in
// "caption|message".
void ShowMessageBox(void*, const char* caption, const char* message, bool error) {
    Screen().record.boxes.push_back(std::string(caption) + "|" + message);
    WriteMessageBoxText(caption, message, error);
}

void SetWindowBuffer(GraphicsBuffer* buffer) { Screen().record.windowBuffer = buffer; }

}  // namespace

HeadlessConfig::HeadlessConfig() { StandardStaticColors(systemPalette); }

// The initialisers must stay in the order in which `DisplayDriver` declares its members, or this
// does not compile.
const DisplayDriver RecordingDisplayDriver = {
    .name = "recording",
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
    .IdleBriefly = IdleBriefly,
    .OpenSurface = OpenSurface,
    .CloseSurface = CloseSurface,
    .DisplayMemory = DisplayMemory,
    .DrawRects = DrawRects,
    .PresentFullScreen = PresentFullScreen,
    .CreatePalette = CreatePalette,
    .DeletePalette = DeletePalette,
    .SendPaletteToFullScreen = SendPaletteToFullScreen,
    .ReadSystemPalette = ReadPalette,
    .SetResolution = SetResolution,
    .IsWindow = IsWindowHandle,
    .WindowText = WindowText,
    .SendWindowMessage = SendWindowMessage,
    .SendCopyData = SendCopyData,
    .ShowMessageBox = ShowMessageBox,
    .SetWindowBuffer = SetWindowBuffer,
    .WaitForInput = WaitForInputOrTime,
};

// Hooks, queued events and foreign windows are dropped here, so a test sets them afterwards. The
// record is replaced in place, so a reference from `HeadlessRecorded` stays valid and shows the
// new, empty record.
void ConfigureHeadlessDisplay(const HeadlessConfig& config) {
    HeadlessScreen& s = Screen();
    s.config = config;
    s.record = HeadlessRecord{};
    s.window = HeadlessWindow{};
    s.windowOpen = false;
    s.focused = true;
    s.events.clear();
    s.hookRanThisPump = false;
    s.pumpHook = nullptr;
    s.idleHook = nullptr;
    s.foreign.clear();
    std::memset(s.displayMemory, 0, sizeof s.displayMemory);
    UseDisplayDriver(&RecordingDisplayDriver);
}

HeadlessRecord& HeadlessRecorded() { return Screen().record; }

// Null as soon as the window is destroyed, even while its Destroyed event is still queued.
HeadlessWindow* HeadlessPlayerWindow() { return Screen().windowOpen ? &Screen().window : nullptr; }

void HeadlessTypeCharacter(uint32_t character, bool shift) {
    WindowEvent e{};
    e.type = WindowEventType::Character;
    e.code = character;
    e.shift = shift;
    Post(e);
}

void HeadlessPressKey(uint32_t virtualKey, bool shift, bool ctrl) {
    WindowEvent e{};
    e.type = WindowEventType::KeyDown;
    e.code = virtualKey;
    e.shift = shift;
    e.ctrl = ctrl;
    Post(e);
}

void HeadlessSystemKey(uint32_t virtualKey, bool altContext) {
    WindowEvent e{};
    e.type = WindowEventType::SystemKeyDown;
    e.code = virtualKey;
    e.altContext = altContext;
    Post(e);
}

// Only asks: the window stays open until the driver's `DestroyWindow` is called.
void HeadlessRequestClose() {
    WindowEvent e{};
    e.type = WindowEventType::CloseRequest;
    Post(e);
}

// Posts no event; the change shows only when `HasFocus` is next asked.
void HeadlessSetFocus(bool focused) { Screen().focused = focused; }

void SetHeadlessPumpHook(std::function<void()> hook) { Screen().pumpHook = std::move(hook); }

void SetHeadlessIdleHook(std::function<void()> hook) { Screen().idleHook = std::move(hook); }

// Registering a handle again replaces its title and answer.
void HeadlessAddWindow(uintptr_t handle, const std::string& title, intptr_t answer) {
    Screen().foreign[handle] = ForeignWindow{title, answer};
}
