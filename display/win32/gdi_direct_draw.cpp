// DirectDraw output for kind-5 buffers: on an 8-bit or 16-bit screen, with
// the picture at single or double size, frames are converted by QuorbBlit
// straight into the primary surface at the window's place on the screen,
// while the window is in the foreground. DDRAW.DLL is loaded at run time;
// every failure leaves the buffer on the GDI path.
#include "display/win32/gdi_direct_draw.h"

#include <windows.h>
#include <ddraw.h>

#include "display/buffer_layout.h"
#include "display/direct_clip.h"
#include "display/present.h"
#include "display/win32/gdi_calls.h"
#include "quorb/quorbblit.h"

namespace {

constexpr HRESULT kCannotLock = HRESULT(0x887601B3);
constexpr HRESULT kSurfaceLost = HRESULT(0x887601C2);
constexpr DWORD kBankSwitched = 0x08000000;
constexpr uint32_t kNoBlitFormat = 0xFFFFFFFFu;

using CreateEntry = HRESULT(WINAPI*)(GUID* device, LPDIRECTDRAW* object, IUnknown* outer);

// Loaded once, until the back-end lets it go.
struct DirectDrawLibrary {
    bool tried = false;
    HMODULE module = nullptr;
    CreateEntry create = nullptr;
};
DirectDrawLibrary Library;

IDirectDraw* ObjectOf(const GraphicsBuffer* buffer) { return static_cast<IDirectDraw*>(buffer->directDraw); }
IDirectDrawSurface* PrimaryOf(const GraphicsBuffer* buffer) {
    return static_cast<IDirectDrawSurface*>(buffer->primarySurface);
}

uint32_t SurfaceBlitFormat(const DDPIXELFORMAT& format) {
    if ((format.dwFlags & DDPF_PALETTEINDEXED8) || (format.dwFlags & DDPF_RGB && format.dwRGBBitCount == 8)) return 0;
    if (!(format.dwFlags & DDPF_RGB) || format.dwRGBBitCount != 16) return kNoBlitFormat;
    if (format.dwRBitMask == 0xF800 && format.dwGBitMask == 0x07E0 && format.dwBBitMask == 0x001F)
        return BlitFormatRgb16;
    if (format.dwRBitMask == 0x7C00 && format.dwGBitMask == 0x03E0 && format.dwBBitMask == 0x001F)
        return BlitFormatRgb15;
    return kNoBlitFormat;
}

void Release(GraphicsBuffer* buffer) {
    if (buffer->primarySurface) PrimaryOf(buffer)->Release();
    if (buffer->directDraw) ObjectOf(buffer)->Release();
    buffer->primarySurface = nullptr;
    buffer->directDraw = nullptr;
}

// The screen area direct writes may touch: the work area, or the whole
// screen when the window or one of its ancestors covers it.
void TakeClipArea(GraphicsBuffer* buffer, HWND window) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT area = {0, 0, screenWidth, screenHeight};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    for (HWND w = window; w; w = GetParent(w)) {
        RECT r;
        if (GetWindowRect(w, &r) && r.right - r.left >= screenWidth && r.bottom - r.top >= screenHeight) {
            area = RECT{0, 0, screenWidth, screenHeight};
            break;
        }
    }
    buffer->clipRect[0] = area.left;
    buffer->clipRect[1] = area.top;
    buffer->clipRect[2] = area.right;
    buffer->clipRect[3] = area.bottom;
}

bool InForeground(HWND window) {
    HWND front = GetForegroundWindow();
    return front == window || (front && IsChild(front, window));
}

HRESULT LockPrimary(IDirectDrawSurface* primary, DDSURFACEDESC* locked) {
    *locked = DDSURFACEDESC{};
    locked->dwSize = sizeof(DDSURFACEDESC);
    HRESULT result = GdiCalls.lockSurface(primary, locked);
    if (result == kSurfaceLost) {
        if (FAILED(primary->Restore())) return result;
        *locked = DDSURFACEDESC{};
        locked->dwSize = sizeof(DDSURFACEDESC);
        result = GdiCalls.lockSurface(primary, locked);
    }
    return result;
}

// What the last software-cursor detection found, so that buffers on the
// same screen and cursor do not probe again.
struct CursorProbe {
    bool done = false;
    HCURSOR cursor = nullptr;
    void* surface = nullptr;
    DWORD bitsPerPixel = 0;
    uint32_t result = 0;
};
CursorProbe LastProbe;

LRESULT CALLBACK CursorProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            return 0;
        case WM_PAINT:
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Hides the cursor completely; returns how many calls that took.
int HideCursorCompletely() {
    int calls = 0;
    while (GdiCalls.showCursor(FALSE) >= 0) ++calls;
    return calls + 1;
}

COLORREF ColourAt(HWND window, POINT screen) {
    POINT local = screen;
    ScreenToClient(window, &local);
    HDC dc = GetDC(window);
    COLORREF colour = GetPixel(dc, local.x, local.y);
    ReleaseDC(window, dc);
    return colour;
}

// Whether a byte written to screen memory under the visible cursor is undone
// when the cursor moves away (a cursor drawn into screen memory by software):
// 1 if so, and presents then hide the cursor over what they draw.
uint32_t DetectSoftwareCursor(IDirectDrawSurface* primary, HCURSOR cursor) {
    if (!GetSystemMetrics(SM_MOUSEPRESENT)) return 0;
    DDSURFACEDESC locked;
    if (FAILED(LockPrimary(primary, &locked))) return 0;
    primary->Unlock(locked.lpSurface);
    const DWORD bitsPerPixel = locked.ddpfPixelFormat.dwRGBBitCount;
    if (LastProbe.done && LastProbe.cursor == cursor && LastProbe.surface == locked.lpSurface &&
        LastProbe.bitsPerPixel == bitsPerPixel)
        return LastProbe.result;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA probeClass = {};
    probeClass.style = CS_SAVEBITS;
    probeClass.lpfnWndProc = CursorProbeProc;
    probeClass.hInstance = instance;
    probeClass.hCursor = cursor;
    probeClass.lpszClassName = "MouseTypeWind";
    RegisterClassA(&probeClass);
    POINT at = {0, 0};
    GetCursorPos(&at);
    HWND probe = CreateWindowExA(WS_EX_TOPMOST, "MouseTypeWind", "", WS_POPUP | WS_VISIBLE, at.x - 16, at.y - 16, 32,
                                 32, nullptr, nullptr, instance, nullptr);
    uint32_t result = 0;
    if (probe) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
        const int hidden = HideCursorCompletely();
        const COLORREF before = ColourAt(probe, at);
        HCURSOR previous = SetCursor(cursor);
        int shown = 0;
        while (ShowCursor(TRUE) < 0) ++shown;
        ++shown;
        SetCursor(cursor);
        const int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        if (at.x >= 0 && at.y >= 0 && at.x < screenWidth && at.y < screenHeight &&
            SUCCEEDED(LockPrimary(primary, &locked)) && locked.lpSurface) {
            auto* pixel = static_cast<uint8_t*>(locked.lpSurface) + int64_t(at.y) * locked.lPitch +
                          int64_t(at.x) * (bitsPerPixel / 8);
            *pixel = before == 0 ? 0xFF : 0;
            primary->Unlock(locked.lpSurface);
        }
        const int hiddenAgain = HideCursorCompletely();
        const COLORREF after = ColourAt(probe, at);
        if (after == before) {
            result = 1;
        } else {
            HDC dc = GetDC(probe);
            POINT local = at;
            ScreenToClient(probe, &local);
            SetPixel(dc, local.x, local.y, before);
            ReleaseDC(probe, dc);
        }
        DestroyWindow(probe);
        // Back to the display count from before.
        const int owed = hidden + hiddenAgain - shown;
        for (int i = 0; i < owed; ++i) ShowCursor(TRUE);
        for (int i = 0; i < -owed; ++i) ShowCursor(FALSE);
        SetCursor(previous);
    }
    UnregisterClassA("MouseTypeWind", instance);
    LastProbe = CursorProbe{true, cursor, locked.lpSurface, bitsPerPixel, result};
    return result;
}

// Hides the cursor when it lies over the screen rectangle; returns how many
// ShowCursor(FALSE) calls that took (0 when it was not over it).
int HideCursorOver(int32_t x, int32_t y, int32_t w, int32_t h) {
    static int cursorWidth = 0, cursorHeight = 0;
    if (!cursorWidth) {
        cursorWidth = GetSystemMetrics(SM_CXCURSOR);
        cursorHeight = GetSystemMetrics(SM_CYCURSOR);
    }
    POINT at;
    if (!GetCursorPos(&at)) return 0;
    if (at.x + cursorWidth > x && x + w > at.x && at.y + cursorHeight > y && y + h > at.y) return HideCursorCompletely();
    return 0;
}

}  // namespace

bool DirectDrawAvailable() {
    if (!Library.tried) {
        Library.tried = true;
        UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        HMODULE module = LoadLibraryA("DDRAW.DLL");
        SetErrorMode(previous);
        if (reinterpret_cast<uintptr_t>(module) >= 32) {
            Library.module = module;
            Library.create =
                reinterpret_cast<CreateEntry>(reinterpret_cast<void*>(GetProcAddress(module, "DirectDrawCreate")));
        }
    }
    return Library.create != nullptr;
}

void ReleaseDirectDraw() {
    if (Library.module) FreeLibrary(Library.module);
    Library = DirectDrawLibrary{};
}

void SetUpDirectDraw(GraphicsBuffer* buffer, uint32_t request) {
    if (!DirectPresentSuits(request, buffer->width, buffer->height, buffer->displayWidth, buffer->displayHeight,
                            buffer->screenColors) ||
        !DirectDrawAvailable() || !buffer->window)
        return;
    IDirectDraw* object = nullptr;
    if (FAILED(Library.create(nullptr, &object, nullptr)) || !object) return;
    buffer->directDraw = object;
    if (FAILED(object->SetCooperativeLevel(static_cast<HWND>(buffer->window), DDSCL_NORMAL))) return Release(buffer);
    DDCAPS driverCaps = {}, softwareCaps = {};
    driverCaps.dwSize = softwareCaps.dwSize = sizeof(DDCAPS);
    if (FAILED(object->GetCaps(&driverCaps, &softwareCaps)) || (driverCaps.dwCaps & kBankSwitched))
        return Release(buffer);
    DDSURFACEDESC description = {};
    description.dwSize = sizeof(DDSURFACEDESC);
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    if (FAILED(object->CreateSurface(&description, &primary, nullptr)) || !primary) return Release(buffer);
    buffer->primarySurface = primary;
    DDSURFACEDESC surface = {};
    surface.dwSize = sizeof(DDSURFACEDESC);
    if (FAILED(primary->GetSurfaceDesc(&surface))) return Release(buffer);
    const uint32_t format = SurfaceBlitFormat(surface.ddpfPixelFormat);
    if (format == kNoBlitFormat) return Release(buffer);
    uint32_t mode = 1;
    if (buffer->stretched)
        mode = (request & kRequestSmooth) ? BlitFlagSmooth : (request & kRequestInterlace) ? BlitFlagAlternateRows : BlitFlagDouble;
    DDSURFACEDESC locked;
    HRESULT result = LockPrimary(primary, &locked);
    if (result == kCannotLock) return Release(buffer);
    if (SUCCEEDED(result)) primary->Unlock(locked.lpSurface);
    // The cursor of the window's class: the player window's own.
    auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(static_cast<HWND>(buffer->window), GCLP_HCURSOR));
    if (!cursor) cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    buffer->softwareCursor = DetectSoftwareCursor(primary, cursor);
    buffer->blitFlags = mode | format;
    buffer->blitContext = QuorbBlitOpen(buffer->blitFlags);
    if (!buffer->blitContext) return Release(buffer);
    QuorbBlitSetPalette(buffer->blitContext, buffer->dibColors, buffer->paletteLayout);
}

void CloseDirectDraw(GraphicsBuffer* buffer) { Release(buffer); }

bool DrawWithDirectDraw(GraphicsBuffer* buffer, const DrawRect* rects, uint32_t count, void (*drawByGdi)(GraphicsBuffer*, const DrawRect*, uint32_t)) {
    HWND window = static_cast<HWND>(buffer->window);
    IDirectDrawSurface* primary = PrimaryOf(buffer);
    if (!primary || !buffer->blitContext) return false;
    if (!IsWindowVisible(window)) return true;
    const DrawRect whole = DrawRectFor(buffer, 0, 0, PresentRect{0, 0, 0, 0, int32_t(buffer->width), int32_t(buffer->height)});
    if (!InForeground(window)) {
        // Behind another program's window: GDI, which clips to what shows.
        if (buffer->directDrawActive) {
            buffer->directDrawActive = 0;
            drawByGdi(buffer, &whole, 1);
        } else {
            drawByGdi(buffer, rects, count);
        }
        return true;
    }
    if (!buffer->directDrawUsed) {
        TakeClipArea(buffer, window);
        buffer->directDrawUsed = 1;
    }
    if (!buffer->directDrawActive) {
        buffer->directDrawActive = 1;
        if (buffer->blitFlags & BlitFlagAlternateRows) {
            // Interlaced output leaves every other row alone: start from black.
            HDC dc = GetDC(window);
            GdiCalls.patBlt(dc, 0, 0, int(buffer->displayWidth), int(buffer->displayHeight), BLACKNESS);
            ReleaseDC(window, dc);
        }
        rects = &whole;
        count = 1;
    }
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const int32_t scale = buffer->stretched ? 2 : 1;
    // A cursor drawn into screen memory would be drawn back over the new
    // pixels: it is hidden before the surface is locked and shown again
    // once it is unlocked.
    int hiddenCursor = 0;
    for (uint32_t i = 0; buffer->softwareCursor && !hiddenCursor && i < count; ++i) {
        const DrawRect& d = rects[i];
        hiddenCursor = HideCursorOver(origin.x + d.destX, origin.y + d.destY, scale * d.srcWidth, scale * d.srcHeight);
    }
    DDSURFACEDESC locked;
    if (FAILED(LockPrimary(primary, &locked)) || !locked.lpSurface) {
        drawByGdi(buffer, rects, count);
        for (int i = 0; i < hiddenCursor; ++i) GdiCalls.showCursor(TRUE);
        return true;
    }
    const ClipArea area{buffer->clipRect[0], buffer->clipRect[1], buffer->clipRect[2], buffer->clipRect[3]};
    const int32_t bytes = (buffer->blitFlags & BlitFormatMask) ? 2 : 1;
    auto* base = static_cast<uint8_t*>(locked.lpSurface);
    for (uint32_t i = 0; i < count; ++i) {
        const DrawRect& d = rects[i];
        // The screen place of the buffer's pixel (0, 0) for this rectangle.
        const int32_t originX = origin.x + d.destX - scale * d.srcX, originY = origin.y + d.destY - scale * d.srcY;
        SourceRect r{d.srcX, d.srcY, d.srcWidth, d.srcHeight};
        if (!ClipToArea(originX, originY, scale, area, &r)) continue;
        // The clipped rectangle's first screen pixel, inside the work area.
        const int64_t x = int64_t(originX) + scale * r.srcX, y = int64_t(originY) + scale * r.srcY;
        uint8_t* target = base + y * locked.lPitch + x * bytes;
        QuorbBlit(buffer->blitContext, target, int32_t(locked.lPitch), 0, 0, buffer->pixels, int32_t(buffer->pitch),
                  r.srcX, r.srcY, r.w, r.h);
    }
    GdiCalls.unlockSurface(primary, locked.lpSurface);
    for (int i = 0; i < hiddenCursor; ++i) GdiCalls.showCursor(TRUE);
    return true;
}
