/* WING32.DLL for systems and test set-ups that have none: the six entries
 * the player's kind-5 buffers call, on top of GDI. The bitmap is a DIB
 * section; the device context a plain memory DC. Bottom-up rows are
 * recommended, the order WinG prefers where the display driver is not known
 * to do better. */
#include <windows.h>

#include <string.h>

struct EightBitInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

BOOL WINAPI WinGRecommendDIBFormat(BITMAPINFO* info) {
    if (!info) return FALSE;
    memset(&info->bmiHeader, 0, sizeof info->bmiHeader);
    info->bmiHeader.biSize = sizeof info->bmiHeader;
    info->bmiHeader.biWidth = 1;
    info->bmiHeader.biHeight = 1;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biCompression = BI_RGB;
    return TRUE;
}

HDC WINAPI WinGCreateDC(void) { return CreateCompatibleDC(NULL); }

/* Only 8-bit uncompressed bitmaps. The caller's colour area is not read:
 * the table starts black and WinGSetDIBColorTable gives it its colours. */
HBITMAP WINAPI WinGCreateBitmap(HDC dc, const BITMAPINFO* info, void** bits) {
    struct EightBitInfo own;
    void* memory = NULL;
    HBITMAP bitmap;
    if (bits) *bits = NULL;
    if (!dc || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || info->bmiHeader.biBitCount != 8 ||
        info->bmiHeader.biPlanes != 1 || info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biWidth <= 0 ||
        info->bmiHeader.biHeight == 0)
        return NULL;
    memset(&own, 0, sizeof own);
    own.header = info->bmiHeader;
    own.header.biSize = sizeof own.header;
    own.header.biClrUsed = 256;
    own.header.biClrImportant = 0;
    bitmap = CreateDIBSection(dc, (const BITMAPINFO*)&own, DIB_RGB_COLORS, &memory, NULL, 0);
    if (bitmap && bits) *bits = memory;
    return bitmap;
}

BOOL WINAPI WinGBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY) {
    return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
}

BOOL WINAPI WinGStretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight) {
    return StretchBlt(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
}

UINT WINAPI WinGSetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
    if (!colors || start >= 256) return 0;
    if (count > 256 - start) count = 256 - start;
    return SetDIBColorTable(dc, start, count, colors);
}
