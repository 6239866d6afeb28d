// The full-screen kinds on Win32. The DISPDIB library is loaded at run
// time and driven only through a window of its class: the player sends it
// the DIB header, the palette and the frames, and subclasses both that
// window and its own to survive task switches and keep the player window
// minimized while full screen is up.
#include "display/win32/gdi_full_screen.h"

#include <windows.h>

#include <cstring>

#include "display/display_driver.h"
#include "platform/win32/dispdib/dispdib_messages.h"

namespace {

struct FullScreenState {
    bool libraryTried = false;
    bool libraryAvailable = false;
    // The buffer the two window procedures act for; null once it closed.
    GraphicsBuffer* current = nullptr;
    // Kept here, not only in the buffer: the subclassing outlives a closed
    // buffer, and every window of the library's class has the same procedure.
    WNDPROC ownerPrevious = nullptr;
    WNDPROC windowPrevious = nullptr;
};
FullScreenState FullScreen;

LRESULT CALLBACK FullScreenOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK FullScreenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

void SendCopyData(HWND window, uint32_t code, uint32_t size, const void* data) {
    COPYDATASTRUCT copy = {};
    copy.dwData = code;
    copy.cbData = size;
    copy.lpData = const_cast<void*>(data);
    SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

void ResendScreen(GraphicsBuffer* buffer) {
    if (buffer->kind == kKindFullScreenDirect) {
        if (buffer->pixels && buffer->screenSave) std::memcpy(buffer->pixels, buffer->screenSave, dispdib::kDirectBytes);
    } else {
        SendFrameToFullScreen(buffer);
    }
}

LRESULT CALLBACK FullScreenOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GraphicsBuffer* buffer = FullScreen.current;
    // Restoring the minimized player window means going back to full screen.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE && buffer && buffer->fullScreenWindow &&
        AsWindow(buffer->window) == window) {
        SetFocus(AsWindow(buffer->fullScreenWindow));
        return 0;
    }
    return CallWindowProcA(FullScreen.ownerPrevious, window, message, wParam, lParam);
}

LRESULT CALLBACK FullScreenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GraphicsBuffer* buffer = FullScreen.current;
    if (message != WM_ACTIVATE || !buffer || AsWindow(buffer->fullScreenWindow) != window)
        return CallWindowProcA(FullScreen.windowPrevious, window, message, wParam, lParam);
    if (buffer->window) SendMessageA(AsWindow(buffer->window), kFullScreenActivation, wParam, lParam);
    if (wParam != 0) {
        buffer->fullScreenActive = 1;
        LRESULT result = CallWindowProcA(FullScreen.windowPrevious, window, message, wParam, lParam);
        // The screen was the desktop's meanwhile: put the picture back.
        ResendScreen(buffer);
        return result;
    }
    buffer->fullScreenActive = 0;
    if (buffer->kind == kKindFullScreenDirect && buffer->pixels && buffer->screenSave)
        std::memcpy(buffer->screenSave, buffer->pixels, dispdib::kDirectBytes);
    return CallWindowProcA(FullScreen.windowPrevious, window, message, wParam, lParam);
}

uint32_t OpenMessage(const GraphicsBuffer* buffer) {
    return buffer->kind == kKindFullScreen240 ? dispdib::kOpen320x240 : dispdib::kOpen320x200;
}

uint32_t PaletteMessage(const GraphicsBuffer* buffer) {
    return buffer->kind == kKindFullScreen240 ? dispdib::kPalette320x240 : dispdib::kPalette320x200;
}

// True when every byte of [start, start + size) is committed and writable.
bool WritableMemory(uintptr_t start, uintptr_t size) {
    uintptr_t at = start, end = start + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
        DWORD access = info.Protect & 0xFF;
        if (access != PAGE_READWRITE && access != PAGE_WRITECOPY && access != PAGE_EXECUTE_READWRITE &&
            access != PAGE_EXECUTE_WRITECOPY)
            return false;
        uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= at) return false;
        at = regionEnd;
    }
    return true;
}

}  // namespace

int LoadFullScreenLibrary() {
    if (FullScreen.libraryTried) return FullScreen.libraryAvailable ? 1 : 0;
    FullScreen.libraryTried = true;
    UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    // The library stays loaded for the process.
    HMODULE library = LoadLibraryA(dispdib::kLibrary);
    SetErrorMode(previousMode);
    WNDCLASSA windowClass;
    FullScreen.libraryAvailable = library && GetClassInfoA(nullptr, dispdib::kWindowClass, &windowClass);
    return FullScreen.libraryAvailable ? 1 : 0;
}

int OpenFullScreenWindow(GraphicsBuffer* buffer) {
    HWND owner = AsWindow(buffer->window);
    HINSTANCE instance = owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE))
                               : GetModuleHandleA(nullptr);
    HWND window = CreateWindowExA(0, dispdib::kWindowClass, "", WS_POPUP, 0, 0, 32, 32, owner, nullptr, instance,
                                  nullptr);
    if (!window) return 0;
    buffer->fullScreenWindow = window;
    FullScreen.current = buffer;

    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FullScreenWindowProc)));
    if (previous != FullScreenWindowProc) FullScreen.windowPrevious = previous;
    buffer->fullScreenPreviousProc = reinterpret_cast<void*>(FullScreen.windowPrevious);
    // A window subclassed for an earlier buffer keeps its first previous procedure.
    if (owner && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(owner, GWLP_WNDPROC)) != FullScreenOwnerProc)
        FullScreen.ownerPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FullScreenOwnerProc)));
    buffer->windowPreviousProc = reinterpret_cast<void*>(FullScreen.ownerPrevious);

    SetSharedDibHeader(buffer);
    SendCopyData(window, OpenMessage(buffer), kSharedDibHeaderSize, ActiveDisplay.SharedDibHeader);

    if (owner) ShowWindow(owner, SW_MINIMIZE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                 SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    SetFocus(window);
    return 1;
}

void CloseFullScreenWindow(GraphicsBuffer* buffer) {
    HWND window = AsWindow(buffer->fullScreenWindow);
    if (FullScreen.current == buffer) FullScreen.current = nullptr;
    if (!window || !IsWindow(window)) return;
    // The window goes with its owner, the player window.
    ShowWindow(window, SW_HIDE);
    SendMessageA(window, dispdib::kCloseMessage, 0, 0);
}

void SetSharedDibHeader(const GraphicsBuffer* buffer) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = int32_t(buffer->pitch);
    header.biHeight = int32_t(buffer->height);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    static_assert(sizeof header == kSharedDibColorArea, "the colour area follows the header");
    std::memcpy(ActiveDisplay.SharedDibHeader, &header, sizeof header);
}

void SendFrameToFullScreen(GraphicsBuffer* buffer) {
    if (!buffer->fullScreenWindow || !buffer->pixels) return;
    SendCopyData(AsWindow(buffer->fullScreenWindow), dispdib::kFrame, buffer->pitch * buffer->height,
                 buffer->pixels);
}

void SendPaletteToFullScreen(GraphicsBuffer* buffer) {
    if (!buffer->fullScreenWindow) return;
    uint8_t* colors = ActiveDisplay.SharedDibHeader + kSharedDibColorArea;
    static_assert(sizeof buffer->dibColors == kSharedDibHeaderSize - kSharedDibColorArea, "one colour area");
    std::memcpy(colors, buffer->dibColors, sizeof buffer->dibColors);
    SendCopyData(AsWindow(buffer->fullScreenWindow), PaletteMessage(buffer), kSharedDibHeaderSize,
                 ActiveDisplay.SharedDibHeader);
    for (uint32_t i = 0; i < 256; ++i) {
        colors[i * 2] = uint8_t(i);
        colors[i * 2 + 1] = 0;
    }
}

uint8_t* FullScreenDisplayMemory() {
    DWORD version = GetVersion();
    uintptr_t address = dispdib::DisplayMemoryAddress(version & 0xFF);
    // The address is only real when something maps the memory there; a
    // write to it would crash otherwise.
    if (!WritableMemory(address, dispdib::kDirectBytes)) return nullptr;
    return reinterpret_cast<uint8_t*>(address);
}
