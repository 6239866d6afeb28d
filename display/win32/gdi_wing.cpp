/*
 * Finds the optional DIB-section and WinG entry points at run time and builds an 8-bit WinG bitmap
 * for the decoder to write into. Both lookups keep their outcome in a static record, a failure
 * included, so later calls do not search again; ReleaseWinG clears the WinG record and so allows
 * another attempt. CreateWinGBitmap goes through WinGLibrary and works in the shared DIB header,
 * which holds the bitmap's description afterwards.
 */
#include "display/win32/gdi_wing.h"

#include <cstring>

#include "display/display_driver.h"

namespace {

struct {
    bool looked = false;
    DibSectionEntries entries = {};
} Dib;

struct {
    bool tried = false;
    HMODULE module = nullptr;
    WinGEntries entries = {};
} WinG;

template <typename Entry>
bool Find(HMODULE module, const char* name, Entry* entry) {
    *entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *entry != nullptr;
}

// Win32s reports the top bit set and major version 3: its GDI has the names
// but no working DIB sections.
bool IsWindows3() {
    // The low byte is the major version: 0x80000A03 gives 3 and is refused, while Windows 95 also
    // sets the top bit but reports 4.
    DWORD version = GetVersion();
    return (version & 0x80000000u) && LOBYTE(LOWORD(version)) == 3;
}

}  // namespace

// The two entries are looked up independently, so callers must test each for null.
const DibSectionEntries& DibSectionLibrary() {
    if (Dib.looked) return Dib.entries;
    Dib.looked = true;
    if (IsWindows3()) return Dib.entries;
    HMODULE gdi = GetModuleHandleA("GDI32");
    if (!gdi) return Dib.entries;
    Find(gdi, "SetDIBColorTable", &Dib.entries.setDibColorTable);
    Find(gdi, "CreateDIBSection", &Dib.entries.createDibSection);
    return Dib.entries;
}

const WinGEntries* WinGLibrary() {
    if (!WinG.tried) {
        WinG.tried = true;
        UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        HMODULE module = LoadLibraryA("WING32.DLL");
        SetErrorMode(previous);
        // Load errors may come back as small numbers instead of null, so anything below 32 counts
        // as a failure.
        if (reinterpret_cast<uintptr_t>(module) < 32) return nullptr;
        WinGEntries& e = WinG.entries;
        // One missing entry drops the whole library, and the entries already found are cleared
        // because they point into the freed module.
        if (!Find(module, "WinGCreateDC", &e.createDC) || !Find(module, "WinGCreateBitmap", &e.createBitmap) ||
            !Find(module, "WinGBitBlt", &e.bitBlt) || !Find(module, "WinGStretchBlt", &e.stretchBlt) ||
            !Find(module, "WinGRecommendDIBFormat", &e.recommendDibFormat) ||
            !Find(module, "WinGSetDIBColorTable", &e.setDibColorTable)) {
            FreeLibrary(module);
            e = WinGEntries{};
            return nullptr;
        }
        WinG.module = module;
    }
    return WinG.module ? &WinG.entries : nullptr;
}

void ReleaseWinG() {
    if (WinG.module) FreeLibrary(WinG.module);
    WinG.module = nullptr;
    WinG.entries = WinGEntries{};
    WinG.tried = false;
}

// The outputs and bottomUp are written only on success, when the caller takes over both handles;
// the shared header may already be changed on failure.
bool CreateWinGBitmap(GraphicsBuffer* buffer, HDC* dcOut, HBITMAP* bitmapOut, void** bitsOut) {
    const WinGEntries* wing = WinGLibrary();
    if (!wing) return false;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(ActiveDisplay.SharedDibHeader);
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    header->biWidth = 1;
    header->biHeight = 1;
    header->biPlanes = 1;
    header->biBitCount = 8;
    header->biCompression = BI_RGB;
    // The palette indices after the header serve the full-screen kinds too;
    // a library that fills a whole BITMAPINFO must not take them away.
    uint8_t indices[512];
    std::memcpy(indices, ActiveDisplay.SharedDibHeader + kSharedDibColorArea, sizeof indices);
    wing->recommendDibFormat(reinterpret_cast<BITMAPINFO*>(header));
    std::memcpy(ActiveDisplay.SharedDibHeader + kSharedDibColorArea, indices, sizeof indices);
    // Only the row order is taken from the recommendation; the rest is ours.
    const bool bottomUp = header->biHeight >= 0;
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof *header;
    // One byte per pixel makes the pitch the width in pixels. A height of 480 is stored as -480
    // when the recommendation was top-down.
    header->biWidth = int32_t(buffer->pitch);
    header->biHeight = bottomUp ? int32_t(buffer->height) : -int32_t(buffer->height);
    header->biPlanes = 1;
    header->biBitCount = 8;
    header->biCompression = BI_RGB;

    HDC dc = wing->createDC();
    if (!dc) return false;
    void* bits = nullptr;
    HBITMAP bitmap = wing->createBitmap(dc, reinterpret_cast<BITMAPINFO*>(header), &bits);
    // The decoder writes pitch x height bytes: a smaller bitmap is refused.
    BITMAP shape = {};
    const bool described = bitmap && GetObjectA(bitmap, sizeof shape, &shape) == int(sizeof shape);
    const LONG rows = shape.bmHeight < 0 ? -shape.bmHeight : shape.bmHeight;
    if (!described || !bits || shape.bmBitsPixel != 8 || shape.bmWidthBytes < LONG(buffer->pitch) ||
        rows < LONG(buffer->height)) {
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
        return false;
    }
    buffer->bottomUp = bottomUp ? 1 : 0;
    *dcOut = dc;
    *bitmapOut = bitmap;
    *bitsOut = bits;
    return true;
}
