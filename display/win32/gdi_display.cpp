// The Win32 back-end: the player window as a real window of the system,
// its messages turned into window events, and buffers drawn with GDI —
// kind 4 through StretchDIBits from the buffer's own memory, kind 5 from a
// DIB section (or, where GDI has none, a WinG bitmap) selected into a memory DC.
#include "display/win32/gdi_display.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "display/key_codes.h"
#include "display/player_window.h"
#include "display/static_colors.h"
#include "display/win32/gdi_calls.h"
#include "display/win32/gdi_direct_draw.h"
#include "display/win32/gdi_full_screen.h"
#include "display/win32/gdi_resolution.h"
#include "display/win32/gdi_wing.h"
#include "platform/platform.h"
#include "quorb/quorbblit.h"

namespace {

// Puts the player's picture into one Win32 window and reports what happens to that window as a
// queue of events. Start probes the screen and the libraries and has to run before MakeWindow,
// which registers its class with the instance Start stored. WindowProc turns messages into entries
// of Gdi.pending, and NextEvent pumps messages until it can hand one out. OpenSurface gives a
// buffer its pixels, DrawRects tries DirectDraw for kind 5 and otherwise falls to DrawByGdi, and
// full-screen buffers are passed on to the DISPDIB functions. The rest of the program reaches all
// this through the table at the end.
constexpr int kPlayerIcon = 101;

// The back-end's process-wide state.
struct GdiDisplayState {
    // Set as the last step of a successful Start; Stop does nothing without it, so a second Stop
    // is harmless.
    bool started = false;
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    GraphicsBuffer* buffer = nullptr;  // the one drawing into the window
    int32_t clientLeft = 0;            // the client's corner inside the window
    bool palettised = false;  // the screen has a hardware palette
    bool wing = false;        // kind 5 draws through WinG: GDI has no SetDIBColorTable
    // Filled at the back by WindowProc and emptied from the front by NextEvent, so events keep the
    // order of their messages.
    std::deque<WindowEvent> pending;
};
// A window procedure gets no context argument, so WindowProc reaches its state through this one
// object. Nothing here locks it: pumping, drawing and opening belong on the thread that created
// the window.
GdiDisplayState Gdi;

// What a kind-5 buffer draws from.
struct DibSection {
    HDC memoryDC;
    HBITMAP bitmap;
    // The bitmap the memory DC was created with; CloseSurface selects it back, because a bitmap
    // still selected into a DC cannot be deleted.
    HGDIOBJ previous;
    bool wing;                // made by WinG, drawn with its calls
    uint8_t colors[256 * 4];  // the colour table last given to the section
};

// An 8-bit BITMAPINFO with its 256 colours.
struct EightBitInfo {
    // The colours must follow the header directly, since the whole struct is cast to BITMAPINFO
    // for GDI.
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// Describes the buffer's pixels to GDI. The width is the pitch, not the visible width, so that GDI
// steps from row to row exactly as the buffer does. The sign of the height gives the row order:
// with bottomUp 0 and a height of 200, biHeight is -200 and the first row in memory is the top
// one.
void FillInfo(EightBitInfo* info, const GraphicsBuffer* buffer) {
    std::memset(info, 0, sizeof *info);
    info->header.biSize = sizeof(BITMAPINFOHEADER);
    info->header.biWidth = int32_t(buffer->pitch);
    info->header.biHeight = buffer->bottomUp ? int32_t(buffer->height) : -int32_t(buffer->height);
    info->header.biPlanes = 1;
    info->header.biBitCount = 8;
    info->header.biCompression = BI_RGB;
    info->header.biClrUsed = 256;
    std::memcpy(info->colors, buffer->dibColors, sizeof info->colors);
}

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

// For events that are not keys. GetKeyState is negative while a key is down, and it reports the
// state as of the message being handled, so the modifiers match the moment of the event.
void Queue(WindowEventType type, uint32_t code = 0) {
    WindowEvent event{};
    event.type = type;
    event.code = code;
    event.shift = GetKeyState(VK_SHIFT) < 0;
    event.ctrl = GetKeyState(VK_CONTROL) < 0;
    Gdi.pending.push_back(event);
}

// Keys the player has a code for are queued; the others are the system's
// (Alt+F4 closes, Alt+Space opens the window menu).
bool QueueKey(WindowEventType type, WPARAM code, LPARAM info) {
    // TranslateKeyEvent serves only as a filter here; the event is queued with its raw code. A
    // false result makes WindowProc fall through to DefWindowProcA, which keeps the system's own
    // keys working.
    WindowEvent event{};
    event.type = type;
    event.code = uint32_t(code);
    event.shift = GetKeyState(VK_SHIFT) < 0;
    event.ctrl = GetKeyState(VK_CONTROL) < 0;
    // Bit 29 of a key message's lParam is the context code, set while Alt is held down.
    event.altContext = (info >> 29) & 1;
    if (TranslateKeyEvent(event) == kNoKeyCode) return false;
    Gdi.pending.push_back(event);
    return true;
}

// Maps the buffer's palette into the hardware palette. RealizePalette returns how many entries
// changed; when some did, pixels already on the screen may show wrong colours, so the window is
// invalidated and the resulting WM_PAINT asks for a redraw. The old palette goes back in before
// the DC is released.
void RealizeBufferPalette(HWND window) {
    GraphicsBuffer* buffer = Gdi.buffer;
    if (!Gdi.palettised || !buffer || !buffer->gdiPalette) return;
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, static_cast<HPALETTE>(buffer->gdiPalette), FALSE);
    if (RealizePalette(dc) != 0) InvalidateRect(window, nullptr, FALSE);
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(window, dc);
}

// Messages that end in break go on to DefWindowProcA, while those that return are finished here.
// It draws no picture itself: it queues events, and whoever takes them from NextEvent acts on
// them.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CHAR:
            if (QueueKey(WindowEventType::Character, wParam, lParam)) return 0;
            break;
        case WM_KEYDOWN:
            if (QueueKey(WindowEventType::KeyDown, wParam, lParam)) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (QueueKey(WindowEventType::SystemKeyDown, wParam, lParam)) return 0;
            break;
        case WM_CLOSE:
            // Returning without DefWindowProcA keeps the window open; the default handling would
            // destroy it at once. The taker of the event decides.
            Queue(WindowEventType::CloseRequest);
            return 0;
        case WM_DESTROY:
            // Clearing the handle lets MakeWindow create a window again, and keeps Stop from
            // destroying this one a second time.
            if (window == Gdi.window) Gdi.window = nullptr;
            Queue(WindowEventType::Destroyed);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint are needed even when nothing is drawn between them: they
            // validate the update region, and without that the system would keep sending WM_PAINT.
            // The picture itself follows when the queued Paint event is handled.
            HDC dc = BeginPaint(window, &paint);
            // Interlaced direct output writes every other row only: the rows
            // between start black, not as whatever covered the window.
            const GraphicsBuffer* buffer = Gdi.buffer;
            if (dc && buffer && buffer->window == window && buffer->blitContext &&
                (buffer->blitFlags & BlitFlagAlternateRows))
                GdiCalls.patBlt(dc, 0, 0, int(buffer->displayWidth), int(buffer->displayHeight), BLACKNESS);
            EndPaint(window, &paint);
            Queue(WindowEventType::Paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the buffer paints everything
        case WM_QUERYENDSESSION:
            return 1;
        case WM_WINDOWPOSCHANGING: {
            auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
            // The position is changed in place before the system applies the move, so the window
            // never appears at the unsnapped x. With SWP_NOMOVE the x is meaningless and stays
            // untouched.
            if (!(position->flags & SWP_NOMOVE)) position->x = SnapWindowX(position->x, Gdi.clientLeft);
            break;
        }
        case WM_QUERYNEWPALETTE:
            RealizeBufferPalette(window);
            return 1;
        case WM_PALETTECHANGED:
            // wParam names the window whose realization caused the message. Answering our own
            // change would realize again and could go on without end.
            if (HWND(wParam) != window) RealizeBufferPalette(window);
            return 0;
        case WM_NCHITTEST:
        // Sent by the full-screen window's procedure when that window is activated or deactivated.
        // Outside full screen both messages take the default path.
        case kFullScreenActivation:
            // Full screen, the window is only a minimized owner.
            if (Gdi.buffer && Gdi.buffer->fullScreen) return message == WM_NCHITTEST ? HTCLIENT : 1;
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Fills in what this machine can do and loads the optional libraries on the way. It fails only
// when there is no screen DC, and then started stays false.
bool Start(DisplayDevice* device) {
    Gdi.instance = GetModuleHandleA(nullptr);
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    *device = DisplayDevice{};
    // Colour depth is the product of both values, as a screen may split its bits over planes: 1
    // bit in each of 4 planes makes 4 bits per pixel.
    device->bitsPerPixel = uint32_t(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    Gdi.palettised = (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
    // NUMRESERVED is valid only for a device with a palette; other screens report the usual 20
    // static colours.
    device->deviceColors = Gdi.palettised ? uint32_t(GetDeviceCaps(screen, NUMRESERVED)) : 20;
    device->noStaticPalette = Gdi.palettised && GetSystemPaletteUse(screen) == SYSPAL_NOSTATIC;
    const DibSectionEntries& dib = DibSectionLibrary();
    device->setDibColorTable = dib.setDibColorTable != nullptr;
    device->createDibSection = dib.createDibSection != nullptr;
    // The missing SetDIBColorTable alone selects the WinG path; device->wing also says whether the
    // library could be loaded.
    Gdi.wing = !device->setDibColorTable;
    device->wing = Gdi.wing && WinGLibrary() != nullptr;
    // DirectDraw goes with DIB sections only.
    device->directSurface = device->setDibColorTable && DirectDrawAvailable();
    device->fullScreenLibrary = LoadFullScreenLibrary() != 0;
    device->screenWidth = GetSystemMetrics(SM_CXSCREEN);
    device->screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ReleaseDC(nullptr, screen);
    Gdi.started = true;
    return true;
}

// WinG and DirectDraw go when the back-end stops; the full-screen library
// and GDI32 stay for the process.
void ReleaseDisplayLibraries() {
    ReleaseWinG();
    ReleaseDirectDraw();
}

// The window goes first, while the libraries are still loaded. DestroyWindow runs WindowProc
// before it returns and queues a Destroyed event, so the queue is cleared only afterwards. The
// buffer is merely forgotten, not closed: one that uses DirectDraw has to be closed before this.
void Stop() {
    if (!Gdi.started) return;
    if (Gdi.window) DestroyWindow(Gdi.window);
    Gdi.window = nullptr;
    Gdi.buffer = nullptr;
    Gdi.pending.clear();
    ReleaseDisplayLibraries();
    Gdi.started = false;
}

// The player window's class, under the name the player made for it from
// the module instance; registered once for the process.
bool RegisterPlayerClass(const char* name) {
    WNDCLASSA existing;
    // A class can be registered only once under a name, so a later window with the same name
    // reuses it.
    if (GetClassInfoA(Gdi.instance, name, &existing)) return true;
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = Gdi.instance;
    windowClass.hIcon = LoadIconA(Gdi.instance, MAKEINTRESOURCEA(kPlayerIcon));
    if (!windowClass.hIcon) windowClass.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // the application icon
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));                     // the arrow
    windowClass.hbrBackground = nullptr;  // the buffer paints everything
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}

// Restore, Size and Maximize make no sense for a window sized to its video.
void SetSystemMenu(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    const UINT states[5] = {MF_GRAYED, MF_ENABLED, MF_GRAYED, MF_ENABLED, MF_GRAYED};
    // The items are addressed by position in the standard menu: 0, 2 and 4 (Restore, Size,
    // Maximize) are greyed, 1 and 3 (Move, Minimize) stay usable.
    for (UINT item = 0; item < 5; ++item) EnableMenuItem(menu, item, MF_BYPOSITION | states[item]);
}

// The client's corner inside the window.
void ClientCorner(HWND window, int32_t* x, int32_t* y) {
    // Subtracts the window's top left from the client's, both in screen coordinates: a window at
    // (100, 100) whose client starts at (103, 126) gives 3 and 26. Without a window both results
    // are 0.
    RECT outer = {};
    POINT corner = {0, 0};
    if (window) {
        GetWindowRect(window, &outer);
        ClientToScreen(window, &corner);
    }
    *x = corner.x - outer.left;
    *y = corner.y - outer.top;
}

// Returns null when a window already exists, or when registering the class or creating the window
// fails. WindowProc already runs inside CreateWindowExA, while Gdi.window is still null; the
// handle and the client offset are stored only after that call.
void* MakeWindow(const WindowLook& look) {
    if (Gdi.window) return nullptr;  // one player window at a time
    Gdi.clientLeft = 0;  // moves during the creation snap as if there were no frame
    const char* className = look.className && look.className[0] ? look.className : "ZOTDW0000";
    if (!RegisterPlayerClass(className)) return nullptr;
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    if (look.caption) style |= WS_CAPTION;
    if (look.thinBorder) style |= WS_BORDER;
    DWORD extended = look.dialogFrame ? WS_EX_DLGMODALFRAME : 0;
    HWND window = CreateWindowExA(extended, className, look.title ? look.title : "", style, look.x, look.y,
                                  look.width, look.height, static_cast<HWND>(look.parent), nullptr, Gdi.instance,
                                  nullptr);
    if (window) {
        SetSystemMenu(window);
        int32_t clientTop = 0;
        ClientCorner(window, &Gdi.clientLeft, &clientTop);
    }
    Gdi.window = window;
    return window;
}

void DestroyWindowOf(void* window) {
    // Only the window made by MakeWindow is destroyed; a handle that belongs to someone else is
    // ignored. WindowProc then clears Gdi.window and queues Destroyed.
    if (window && AsWindow(window) == Gdi.window) DestroyWindow(AsWindow(window));
}

// The last two results are the client's offset inside the window, as ClientCorner computes it. A
// null window gives zero for all four.
void ClientGeometry(void* window, int32_t* clientWidth, int32_t* clientHeight, int32_t* screenX,
                    int32_t* screenY) {
    RECT client = {};
    if (window) GetClientRect(AsWindow(window), &client);
    *clientWidth = client.right - client.left;
    *clientHeight = client.bottom - client.top;
    ClientCorner(AsWindow(window), screenX, screenY);
}

// The x passes through WM_WINDOWPOSCHANGING as in any other move, so the window can end up at a
// snapped position instead of the one given.
void MoveWindowTo(void* window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window || width <= 0 || height <= 0) return;
    MoveWindow(AsWindow(window), x, y, width, height, TRUE);
}

void ShowWindowInFront(void* window) {
    if (!window) return;
    ShowWindow(AsWindow(window), SW_SHOW);
    SetForegroundWindow(AsWindow(window));
    SetActiveWindow(AsWindow(window));
    SetFocus(AsWindow(window));
    // Sends a due WM_PAINT right away instead of leaving it in the message queue, so the Paint
    // event is pending when this returns.
    UpdateWindow(AsWindow(window));
}

void SetWindowTitle(void* window, const char* title) {
    if (window) SetWindowTextA(AsWindow(window), title ? title : "");
}

bool HasFocus(void* window) {
    // The null check has to come first: GetFocus and GetForegroundWindow can both return null,
    // which would match a null window. GetFocus knows only this thread's windows,
    // GetForegroundWindow looks across the system.
    return window && (GetFocus() == AsWindow(window) || GetForegroundWindow() == AsWindow(window));
}

// Pumps only until something is pending, so messages not needed yet stay with the system. A
// message may queue nothing, and then the loop goes on; the WM_CHAR that TranslateMessage posts
// arrives in a later round. False means that both queues are empty, and the event is left
// untouched.
bool NextEvent(WindowEvent* event) {
    MSG message;
    while (Gdi.pending.empty() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (Gdi.pending.empty()) return false;
    *event = Gdi.pending.front();
    Gdi.pending.pop_front();
    return true;
}

void Idle() { YieldBriefly(); }
// The Windows player's waits poll, as specified.
void IdleInsteadOfWaiting(uint32_t) { YieldBriefly(); }

// Gives the buffer its drawing memory. A full-screen buffer gets a DISPDIB window instead; any
// other gets a bitmap selected into a memory DC, recorded in a DibSection that the buffer holds as
// its backend. On failure everything acquired here is released and pixels, memoryDC and backend
// are not set.
bool OpenSurface(GraphicsBuffer* buffer, uint32_t request) {
    if (buffer->fullScreen) return OpenFullScreenWindow(buffer) != 0;
    auto* section = static_cast<DibSection*>(std::calloc(1, sizeof(DibSection)));
    if (!section) return false;
    void* bits = nullptr;
    section->wing = Gdi.wing;
    if (section->wing) {
        if (!CreateWinGBitmap(buffer, &section->memoryDC, &section->bitmap, &bits)) {
            std::free(section);
            return false;
        }
    } else if (DibSectionLibrary().createDibSection) {
        EightBitInfo info;
        // Has to precede FillInfo, which reads it to choose a top-down section.
        buffer->bottomUp = 0;
        FillInfo(&info, buffer);
        HDC screen = GetDC(nullptr);
        section->bitmap = DibSectionLibrary().createDibSection(screen, reinterpret_cast<BITMAPINFO*>(&info),
                                                               DIB_RGB_COLORS, &bits, nullptr, 0);
        section->memoryDC = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
    }
    // One test covers every way to fail, including the case where neither library call was
    // available: calloc left the handles null, so only what was really created is deleted.
    if (!section->bitmap || !bits || !section->memoryDC) {
        if (section->bitmap) DeleteObject(section->bitmap);
        if (section->memoryDC) DeleteDC(section->memoryDC);
        std::free(section);
        return false;
    }
    section->previous = SelectObject(section->memoryDC, section->bitmap);
    // Remembers which colours the section holds, so that DrawByGdi can tell when the buffer's
    // colours have changed.
    std::memcpy(section->colors, buffer->dibColors, sizeof section->colors);
    // WinG's bitmap starts with a table of WinG's; it is to match the colours kept.
    if (section->wing)
        WinGLibrary()->setDibColorTable(section->memoryDC, 0, 256, reinterpret_cast<const RGBQUAD*>(section->colors));
    // These pixels belong to the bitmap: they are valid until CloseSurface deletes it and must not
    // be freed on their own.
    buffer->pixels = static_cast<uint8_t*>(bits);
    buffer->dibBitmap = section->bitmap;
    buffer->memoryDC = section->memoryDC;
    buffer->backend = section;
    if (!section->wing) SetUpDirectDraw(buffer, request);
    return true;
}

// The steps undo OpenSurface and their order matters: DirectDraw output first, then the old bitmap
// back into the DC, and only then are DC and bitmap deleted. Clearing backend makes a second close
// return early, and clearing pixels makes later draws do nothing.
void CloseSurface(GraphicsBuffer* buffer) {
    if (buffer->fullScreen) {
        CloseFullScreenWindow(buffer);
        return;
    }
    auto* section = static_cast<DibSection*>(buffer->backend);
    if (buffer->kind != kKindDibSection || !section) return;
    CloseDirectDraw(buffer);
    SelectObject(section->memoryDC, section->previous);
    DeleteDC(section->memoryDC);
    DeleteObject(section->bitmap);
    std::free(section);
    buffer->backend = nullptr;
    buffer->pixels = nullptr;
    buffer->dibBitmap = nullptr;
    buffer->memoryDC = nullptr;
}

// Null when no committed, writable memory lies at the library's address.
uint8_t* DisplayMemory() { return FullScreenDisplayMemory(); }

// Draws into the given DC, or with a null dc into one of the window's that is released again at
// the end. Kind 5 blits from its memory DC; other buffers hand their own pixels to StretchDIBits.
void DrawByGdi(GraphicsBuffer* buffer, void* dc, const DrawRect* rects, uint32_t count) {
    HWND window = AsWindow(buffer->window);
    if (!window || !buffer->pixels || count == 0) return;
    HDC target = dc ? static_cast<HDC>(dc) : GetDC(window);
    if (!target) return;
    HPALETTE previous = nullptr;
    if (Gdi.palettised && buffer->gdiPalette) {
        // The palette must be selected and realized before the blits, as GDI matches the picture's
        // colours against it.
        previous = SelectPalette(target, static_cast<HPALETTE>(buffer->gdiPalette), FALSE);
        RealizePalette(target);
    }
    // When shrinking, this mode simply drops rows and columns; the default one would combine the
    // colour values of neighbouring pixels with AND.
    SetStretchBltMode(target, COLORONCOLOR);
    if (buffer->kind == kKindDibSection && buffer->backend) {
        auto* section = static_cast<DibSection*>(buffer->backend);
        // The section keeps its colour table: give it the buffer's when they differ.
        if (std::memcmp(section->colors, buffer->dibColors, sizeof section->colors) != 0) {
            // A change of palette alone therefore needs no new pixels: the table is replaced and
            // the same bitmap is drawn in the new colours. The copy also keeps the next draw from
            // setting it again.
            std::memcpy(section->colors, buffer->dibColors, sizeof section->colors);
            const auto* table = reinterpret_cast<const RGBQUAD*>(section->colors);
            if (section->wing)
                WinGLibrary()->setDibColorTable(section->memoryDC, 0, buffer->paletteEntries, table);
            else
                DibSectionLibrary().setDibColorTable(section->memoryDC, 0, 256, table);
        }
        const WinGEntries* wing = section->wing ? WinGLibrary() : nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const DrawRect& d = rects[i];
            // Empty rectangles are left out; negative sizes too, which the stretching calls would
            // take as a request to mirror.
            if (d.srcWidth <= 0 || d.srcHeight <= 0 || d.destWidth <= 0 || d.destHeight <= 0) continue;
            const bool same = d.srcWidth == d.destWidth && d.srcHeight == d.destHeight;
            if (wing && same)
                wing->bitBlt(target, d.destX, d.destY, d.destWidth, d.destHeight, section->memoryDC, d.srcX, d.srcY);
            else if (wing)
                wing->stretchBlt(target, d.destX, d.destY, d.destWidth, d.destHeight, section->memoryDC, d.srcX,
                                 d.srcY, d.srcWidth, d.srcHeight);
            else if (same)
                BitBlt(target, d.destX, d.destY, d.destWidth, d.destHeight, section->memoryDC, d.srcX, d.srcY, SRCCOPY);
            else
                StretchBlt(target, d.destX, d.destY, d.destWidth, d.destHeight, section->memoryDC, d.srcX, d.srcY,
                           d.srcWidth, d.srcHeight, SRCCOPY);
        }
    } else {
        // Built anew from the buffer on every draw, so this path always has the current colours
        // and needs no remembered table.
        EightBitInfo info;
        FillInfo(&info, buffer);
        for (uint32_t i = 0; i < count; ++i) {
            const DrawRect& d = rects[i];
            if (d.srcWidth <= 0 || d.srcHeight <= 0 || d.destWidth <= 0 || d.destHeight <= 0) continue;
            // The source row is dibSourceY rather than srcY, because StretchDIBits counts it in
            // the DIB's own orientation, unlike a blit from a memory DC.
            StretchDIBits(target, d.destX, d.destY, d.destWidth, d.destHeight, d.srcX, d.dibSourceY, d.srcWidth,
                          d.srcHeight, buffer->pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
        }
    }
    if (previous) SelectPalette(target, previous, FALSE);
    // GDI may batch calls and run them later. Flushing makes sure the pixels have been read before
    // the caller writes the next picture into them.
    GdiFlush();
    if (!dc) ReleaseDC(window, target);
}

// Fits DrawByGdi to the callback that DrawWithDirectDraw expects; the null dc makes it fetch the
// window's own.
void DrawByGdiOnTheWindow(GraphicsBuffer* buffer, const DrawRect* rects, uint32_t count) {
    DrawByGdi(buffer, nullptr, rects, count);
}

// When DirectDraw takes the rectangles, the caller's dc is not used. A false result means the
// buffer has no such output, and GDI draws instead.
void DrawRects(GraphicsBuffer* buffer, void* dc, const DrawRect* rects, uint32_t count) {
    if (!buffer->window || !buffer->pixels || count == 0) return;
    if (buffer->kind == kKindDibSection && DrawWithDirectDraw(buffer, rects, count, DrawByGdiOnTheWindow)) return;
    DrawByGdi(buffer, dc, rects, count);
}

// Kinds 1 and 2: the whole buffer goes to the full-screen window.
void PresentFullScreen(GraphicsBuffer* buffer) {
    // Rewrites only the header part of the shared block; the colour area behind it is left alone.
    // The frame then goes out as pitch times height bytes.
    SetSharedDibHeader(buffer);
    SendFrameToFullScreen(buffer);
}

// Entries are four bytes each: red, green, blue and the palette flags. Counts above 256 are cut to
// 256, and a count of 0 still makes a palette of one black entry. The palette is the caller's to
// delete through DeletePaletteObject.
void* CreatePaletteFrom(GraphicsBuffer*, const uint8_t* entries, uint32_t count) {
    if (count > 256) count = 256;
    // Has the layout of LOGPALETTE, which itself declares room for a single entry only.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } logical = {};
    logical.version = 0x300;
    logical.count = WORD(count ? count : 1);
    for (uint32_t i = 0; i < count; ++i)
        logical.entries[i] = PALETTEENTRY{entries[i * 4 + 0], entries[i * 4 + 1], entries[i * 4 + 2], entries[i * 4 + 3]};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
}

void DeletePaletteObject(void* palette) {
    if (palette) DeleteObject(static_cast<HPALETTE>(palette));
}

// Writes 768 bytes, three per colour: entry 10 lands in bytes 30 to 32. Entries the system does
// not deliver stay black, as the array starts zeroed.
void ReadSystemPalette(uint8_t* rgb) {
    if (!Gdi.palettised) {
        StandInSystemPalette(rgb);
        return;
    }
    PALETTEENTRY entries[256] = {};
    HDC screen = GetDC(nullptr);
    GetSystemPaletteEntries(screen, 0, 256, entries);
    ReleaseDC(nullptr, screen);
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3 + 0] = entries[i].peRed;
        rgb[i * 3 + 1] = entries[i].peGreen;
        rgb[i * 3 + 2] = entries[i].peBlue;
    }
}

int32_t SetResolution(int32_t mode) { return SetDisplayMode(mode); }

bool IsWindowHandle(void* window) { return window && IsWindow(AsWindow(window)); }

void WindowText(void* window, char* text, uint32_t capacity) {
    if (!capacity) return;
    // Terminated beforehand, so a null window or a failed call leaves an empty string.
    text[0] = 0;
    if (window) GetWindowTextA(AsWindow(window), text, int(capacity));
}

intptr_t SendWindowMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SendMessageA(AsWindow(window), message, wParam, lParam);
}

// SendMessageA returns only after the receiver has handled the message, so the struct can live on
// the stack and the data need only last for this call.
intptr_t SendCopyData(void* window, uintptr_t wParam, uint32_t code, uint32_t size, const void* data) {
    COPYDATASTRUCT copy = {};
    copy.dwData = code;
    copy.cbData = size;
    copy.lpData = const_cast<void*>(data);
    return SendMessageA(AsWindow(window), WM_COPYDATA, wParam, reinterpret_cast<LPARAM>(&copy));
}

// Always on the terminal as well; QUORB_NO_MESSAGE_BOXES=1 keeps the boxes,
// which wait for a click, out of scripted runs.
void SetWindowBuffer(GraphicsBuffer* buffer) { Gdi.buffer = buffer; }

// The text goes to stderr without its carriage returns, so "a\r\nb" prints as two plain lines,
// while the box gets it unchanged. The flush comes before the box, which blocks until it is
// answered. The message must not be null.
void ShowMessageBox(void* owner, const char* caption, const char* message, bool error) {
    std::fprintf(stderr, "%s%s\n", error ? "[error] " : "", caption);
    for (const char* p = message; *p; ++p)
        if (*p != '\r') std::fputc(*p, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    const char* off = std::getenv("QUORB_NO_MESSAGE_BOXES");
    if (off && std::strcmp(off, "1") == 0) return;
    // The stop sign for errors; usage, summary and information are plain boxes.
    GdiCalls.messageBox(AsWindow(owner), message, caption, MB_OK | (error ? MB_ICONHAND : 0));
}

}  // namespace

// A const object at namespace scope is private to its source unless declared extern first, so the
// include of gdi_display.h is what makes this table visible to the rest of the program.
const DisplayDriver GdiDisplayDriver = {
    .name = "gdi",
    .Start = Start,
    .Stop = Stop,
    .MakeWindow = MakeWindow,
    .DestroyWindow = DestroyWindowOf,
    .ClientGeometry = ClientGeometry,
    .MoveWindow = MoveWindowTo,
    .ShowWindow = ShowWindowInFront,
    .SetWindowTitle = SetWindowTitle,
    .HasFocus = HasFocus,
    .NextEvent = NextEvent,
    .IdleBriefly = Idle,
    .OpenSurface = OpenSurface,
    .CloseSurface = CloseSurface,
    .DisplayMemory = DisplayMemory,
    .DrawRects = DrawRects,
    .PresentFullScreen = PresentFullScreen,
    .CreatePalette = CreatePaletteFrom,
    .DeletePalette = DeletePaletteObject,
    .SendPaletteToFullScreen = SendPaletteToFullScreen,
    .ReadSystemPalette = ReadSystemPalette,
    .SetResolution = SetResolution,
    .IsWindow = IsWindowHandle,
    .WindowText = WindowText,
    .SendWindowMessage = SendWindowMessage,
    .SendCopyData = SendCopyData,
    .ShowMessageBox = ShowMessageBox,
    .FlushSystemPalette = FlushSystemPalette,
    .SetWindowBuffer = SetWindowBuffer,
    .WaitForInput = IdleInsteadOfWaiting,
};
