// The system calls whose order the GDI back-end promises (the cursor around
// direct screen writes, the system palette flush, the black under
// interlaced rows, the message box style), made through one table so that
// a test can record them on their way to the system.
#pragma once

#include <windows.h>
#include <ddraw.h>

struct GdiSystemCalls {
    int(WINAPI* showCursor)(BOOL show);
    HRESULT (*lockSurface)(IDirectDrawSurface* surface, DDSURFACEDESC* locked);
    HRESULT (*unlockSurface)(IDirectDrawSurface* surface, void* address);
    HPALETTE(WINAPI* createPalette)(const LOGPALETTE* palette);
    HPALETTE(WINAPI* selectPalette)(HDC dc, HPALETTE palette, BOOL background);
    UINT(WINAPI* realizePalette)(HDC dc);
    BOOL(WINAPI* deleteObject)(HGDIOBJ object);
    BOOL(WINAPI* patBlt)(HDC dc, int x, int y, int width, int height, DWORD operation);
    int(WINAPI* messageBox)(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
};

extern GdiSystemCalls GdiCalls;
// The system's own functions.
extern const GdiSystemCalls kSystemGdiCalls;

// A 256-entry logical palette of black no-collapse entries realized as the
// screen's background palette and dropped again: the system palette starts
// from a known state at the first buffer.
void FlushSystemPalette();
