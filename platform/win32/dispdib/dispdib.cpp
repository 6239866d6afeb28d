// Our own DISPDIB.DLL: the full-screen library the player drives through a
// window of the class "DisplayDibWindow". Real display modes are not ours to
// switch, so a mode is a 320 x 240 or 320 x 200 picture shown on a topmost
// window at the largest whole multiple that fits, centred, with black
// around it. The 320 x 200 mode is the display memory at its fixed address
// when we could map it there, scanned out on a timer as a display card
// would; a frame written in either mode lands in the mode's memory centred.
// Losing the activation hands the screen back to the desktop: the picture
// is gone, and is black again when the mode comes back.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/full_screen_mode.h"
#include "platform/win32/dispdib/dispdib_messages.h"

namespace {

constexpr int kModeWidth = kFullScreenModeWidth;
constexpr int kLargestSide = 4096;  // larger DIB headers are refused
constexpr UINT_PTR kScanTimer = 1;
constexpr UINT kScanMilliseconds = 20;

struct Library {
    uint8_t* displayMemory = nullptr;  // mapped at the fixed address, or null
    uint8_t ownMemory[kModeWidth * 240] = {};
    uint8_t shown[kModeWidth * 240] = {};  // what the last scan-out drew
    int modeHeight = 0;                    // 0 while no mode is open
    uint8_t* screen = nullptr;             // the open mode's memory
    bool active = false;
    int32_t dibWidth = 0, dibHeight = 0;  // the last header; height < 0 is top-down
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info = {};
};
Library Lib;

uint32_t ScreenBytes() { return uint32_t(kModeWidth * Lib.modeHeight); }

void Draw(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    if (!Lib.modeHeight || width <= 0 || height <= 0) {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return;
    }
    int scale = width / kModeWidth < height / Lib.modeHeight ? width / kModeWidth : height / Lib.modeHeight;
    if (scale < 1) scale = 1;
    int shownWidth = kModeWidth * scale, shownHeight = Lib.modeHeight * scale;
    int x = (width - shownWidth) / 2, y = (height - shownHeight) / 2;
    // Black around the picture, painted apart from it so that nothing flickers.
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT bands[4] = {{0, 0, width, y}, {0, y + shownHeight, width, height}, {0, y, x, y + shownHeight},
                     {x + shownWidth, y, width, y + shownHeight}};
    for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
    std::memcpy(Lib.shown, Lib.screen, ScreenBytes());
    Lib.info.header.biSize = sizeof Lib.info.header;
    Lib.info.header.biWidth = kModeWidth;
    Lib.info.header.biHeight = -Lib.modeHeight;
    Lib.info.header.biPlanes = 1;
    Lib.info.header.biBitCount = 8;
    Lib.info.header.biCompression = BI_RGB;
    Lib.info.header.biClrUsed = 256;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, x, y, shownWidth, shownHeight, 0, 0, kModeWidth, Lib.modeHeight, Lib.shown,
                  reinterpret_cast<BITMAPINFO*>(&Lib.info), DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
}

void Redraw(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return;
    Draw(window, dc);
    ReleaseDC(window, dc);
}

void ClearScreen() {
    if (Lib.screen) std::memset(Lib.screen, 0, ScreenBytes());
}

// The header of an open or palette message; false when it is no 8-bit
// header of a size we take.
bool TakeHeader(const COPYDATASTRUCT* copy) {
    if (copy->cbData < dispdib::kHeaderBytes || !copy->lpData) return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, copy->lpData, sizeof header);
    int32_t rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biWidth <= 0 || header.biWidth > kLargestSide || rows <= 0 || rows > kLargestSide ||
        header.biBitCount != 8)
        return false;
    Lib.dibWidth = header.biWidth;
    Lib.dibHeight = header.biHeight;
    return true;
}

void TakeColors(const COPYDATASTRUCT* copy) {
    if (copy->cbData <= dispdib::kHeaderBytes || !copy->lpData) return;
    uint32_t count = (copy->cbData - dispdib::kHeaderBytes) / sizeof(RGBQUAD);
    if (count > 256) count = 256;
    std::memcpy(Lib.info.colors, static_cast<const uint8_t*>(copy->lpData) + dispdib::kHeaderBytes,
                count * sizeof(RGBQUAD));
}

void OpenMode(HWND window, const COPYDATASTRUCT* copy, int height) {
    if (!TakeHeader(copy)) return;
    Lib.modeHeight = height;
    Lib.screen = height == 200 && Lib.displayMemory ? Lib.displayMemory : Lib.ownMemory;
    ClearScreen();
    SetTimer(window, kScanTimer, kScanMilliseconds, nullptr);
}

// The frame centred in the mode, as many whole rows as the message carries.
void TakeFrame(HWND window, const COPYDATASTRUCT* copy) {
    if (!Lib.modeHeight || !Lib.active || !copy->lpData || Lib.dibWidth <= 0) return;
    int32_t rows = Lib.dibHeight < 0 ? -Lib.dibHeight : Lib.dibHeight;
    PlaceFrameInMode(Lib.screen, Lib.modeHeight, static_cast<const uint8_t*>(copy->lpData), Lib.dibWidth, rows,
                     Lib.dibHeight > 0, copy->cbData / uint32_t(Lib.dibWidth));
    Redraw(window);
}

void CloseMode(HWND window) {
    KillTimer(window, kScanTimer);
    Lib.modeHeight = 0;
    Lib.screen = nullptr;
}

LRESULT CALLBACK DisplayDibWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (!copy) return 0;
            switch (copy->dwData) {
                case dispdib::kOpen320x240: OpenMode(window, copy, 240); return 1;
                case dispdib::kOpen320x200: OpenMode(window, copy, 200); return 1;
                case dispdib::kPalette320x240:
                case dispdib::kPalette320x200:
                    if (TakeHeader(copy)) TakeColors(copy);
                    if (Lib.modeHeight && Lib.active) Redraw(window);
                    return 1;
                case dispdib::kFrame: TakeFrame(window, copy); return 1;
                default: return 0;
            }
        }
        case dispdib::kCloseMessage:
            CloseMode(window);
            return 1;
        case WM_ACTIVATE:
            // Either way the mode changes: the screen starts out black.
            Lib.active = LOWORD(wParam) != WA_INACTIVE;
            ClearScreen();
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_TIMER:
            if (wParam == kScanTimer && Lib.modeHeight && Lib.active &&
                std::memcmp(Lib.shown, Lib.screen, ScreenBytes()) != 0)
                Redraw(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (dc) Draw(window, dc);
            EndPaint(window, &paint);
            return 0;
        }
        // The keyboard and mouse are the owner's: the player reads them there.
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            HWND owner = GetWindow(window, GW_OWNER);
            if (owner) return SendMessageA(owner, message, wParam, lParam);
            break;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void MapDisplayMemory() {
    DWORD version = GetVersion();
    void* wanted = reinterpret_cast<void*>(dispdib::DisplayMemoryAddress(version & 0xFF));
    void* memory = VirtualAlloc(wanted, dispdib::kDirectBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory && memory != wanted) {
        VirtualFree(memory, 0, MEM_RELEASE);
        memory = nullptr;
    }
    Lib.displayMemory = static_cast<uint8_t*>(memory);
}

bool Register(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = DisplayDibWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = nullptr;  // no pointer over the video
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = dispdib::kWindowClass;
    return RegisterClassA(&windowClass) != 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        MapDisplayMemory();
        return Register(instance) ? TRUE : FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassA(dispdib::kWindowClass, instance);
        if (Lib.displayMemory) VirtualFree(Lib.displayMemory, 0, MEM_RELEASE);
    }
    return TRUE;
}
