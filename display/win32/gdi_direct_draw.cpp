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
#include "display/player_window.h"
#include "display/present.h"
#include "quorb/quorbblit.h"

namespace {

constexpr HRESULT kCannotLock = HRESULT(0x887601B3);
constexpr HRESULT kSurfaceLost = HRESULT(0x887601C2);
constexpr DWORD kBankSwitched = 0x08000000;
constexpr uint32_t kNoBlitFormat = 0xFFFFFFFFu;

using CreateEntry = HRESULT(WINAPI*)(GUID* device, LPDIRECTDRAW* object, IUnknown* outer);

// Loaded once for the process.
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

uint32_t RequestFor(const GraphicsBuffer* buffer) {
    if (buffer->window && buffer->window == PlayerWindow.window) return BufferRequestForWindowFlags(PlayerWindow.flags);
    return kKindDibSection;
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
    HRESULT result = primary->Lock(nullptr, locked, DDLOCK_WAIT, nullptr);
    if (result == kSurfaceLost) {
        if (FAILED(primary->Restore())) return result;
        *locked = DDSURFACEDESC{};
        locked->dwSize = sizeof(DDSURFACEDESC);
        result = primary->Lock(nullptr, locked, DDLOCK_WAIT, nullptr);
    }
    return result;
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

void SetUpDirectDraw(GraphicsBuffer* buffer) {
    const bool sameOrDouble = (buffer->displayWidth == buffer->width && buffer->displayHeight == buffer->height) ||
                              (buffer->displayWidth == 2 * buffer->width && buffer->displayHeight == 2 * buffer->height);
    const uint32_t request = RequestFor(buffer);
    if (buffer->screenColors < 256 || buffer->screenColors > 65536 || !sameOrDouble ||
        (request & kRequestNoDirectDraw) || !DirectDrawAvailable() || !buffer->window)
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
    buffer->softwareCursor = 0;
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
            PatBlt(dc, 0, 0, int(buffer->displayWidth), int(buffer->displayHeight), BLACKNESS);
            ReleaseDC(window, dc);
        }
        rects = &whole;
        count = 1;
    }
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    DDSURFACEDESC locked;
    if (FAILED(LockPrimary(primary, &locked)) || !locked.lpSurface) {
        drawByGdi(buffer, rects, count);
        return true;
    }
    const ClipArea area{buffer->clipRect[0], buffer->clipRect[1], buffer->clipRect[2], buffer->clipRect[3]};
    const int32_t scale = buffer->stretched ? 2 : 1;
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
    primary->Unlock(locked.lpSurface);
    return true;
}
