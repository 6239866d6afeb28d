// The optional GDI entries behind kind 5 (gdi_wing.cpp): the DIB-section
// calls of GDI32, and WinG where the system has no SetDIBColorTable.
#pragma once

#include <windows.h>

#include <cstdint>

#include "display/graphics_buffer.h"

struct DibSectionEntries {
    HBITMAP(WINAPI* createDibSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
    UINT(WINAPI* setDibColorTable)(HDC, UINT, UINT, const RGBQUAD*);
};
// Looked up in GDI32 once; either may be null, both are on Windows 3.x
// running 32-bit programs.
const DibSectionEntries& DibSectionLibrary();

struct WinGEntries {
    HDC(WINAPI* createDC)();
    HBITMAP(WINAPI* createBitmap)(HDC, const BITMAPINFO*, void**);
    BOOL(WINAPI* bitBlt)(HDC, int, int, int, int, HDC, int, int);
    BOOL(WINAPI* stretchBlt)(HDC, int, int, int, int, HDC, int, int, int, int);
    BOOL(WINAPI* recommendDibFormat)(BITMAPINFO*);
    UINT(WINAPI* setDibColorTable)(HDC, UINT, UINT, const RGBQUAD*);
};
// WING32.DLL, loaded once; null when it or one of its six entries is missing.
const WinGEntries* WinGLibrary();
// Frees WING32.DLL; a later WinGLibrary loads it again.
void ReleaseWinG();

// Makes a WinG device context holding a bitmap of pitch x height pixels in
// the row order WinG recommends, and sets the buffer's bottomUp. False (and
// nothing left made) when WinG is missing or refuses.
bool CreateWinGBitmap(GraphicsBuffer* buffer, HDC* dc, HBITMAP* bitmap, void** bits);
