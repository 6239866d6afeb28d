// The GDI back-end's promises about the order of its system calls, under
// Wine on the test's X server at 16 bits, where kind 5 writes into the
// screen through DirectDraw: the cursor hidden before the surface is locked
// and shown after it is unlocked, the system palette flushed at the first
// buffer, black under the rows an interlaced repaint leaves alone, and the
// message box style. The calls are recorded on their way to the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display_driver.h"
#include "display/palette.h"
#include "display/player_window.h"
#include "display/present.h"
#include "display/win32/gdi_calls.h"
#include "display/win32/gdi_display.h"
#include "quorb/quorbblit.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;
constexpr uint32_t kInterlaced = 0x80;

std::vector<std::string> Calls;
HPALETTE FlushPalette = nullptr;

void Record(const std::string& call) { Calls.push_back(call); }

int WINAPI RecordShowCursor(BOOL show) {
    Record(show ? "ShowCursor(TRUE)" : "ShowCursor(FALSE)");
    return kSystemGdiCalls.showCursor(show);
}
HRESULT RecordLock(IDirectDrawSurface* surface, DDSURFACEDESC* locked) {
    Record("Lock");
    return kSystemGdiCalls.lockSurface(surface, locked);
}
HRESULT RecordUnlock(IDirectDrawSurface* surface, void* address) {
    Record("Unlock");
    return kSystemGdiCalls.unlockSurface(surface, address);
}
HPALETTE WINAPI RecordCreatePalette(const LOGPALETTE* palette) {
    bool blackNoCollapse = palette->palNumEntries == 256;
    for (int i = 0; blackNoCollapse && i < 256; ++i) {
        const PALETTEENTRY& e = palette->palPalEntry[i];
        blackNoCollapse = e.peRed == 0 && e.peGreen == 0 && e.peBlue == 0 && e.peFlags == PC_NOCOLLAPSE;
    }
    HPALETTE made = kSystemGdiCalls.createPalette(palette);
    if (blackNoCollapse) FlushPalette = made;
    Record(std::string("CreatePalette(") + std::to_string(palette->palNumEntries) +
           (blackNoCollapse ? " black no-collapse)" : ")"));
    return made;
}
HPALETTE WINAPI RecordSelectPalette(HDC dc, HPALETTE palette, BOOL background) {
    Record(std::string("SelectPalette(") + (palette == FlushPalette ? "flush" : "other") +
           (background ? ", background)" : ")"));
    return kSystemGdiCalls.selectPalette(dc, palette, background);
}
UINT WINAPI RecordRealizePalette(HDC dc) {
    Record("RealizePalette");
    return kSystemGdiCalls.realizePalette(dc);
}
BOOL WINAPI RecordDeleteObject(HGDIOBJ object) {
    if (object == FlushPalette) Record("DeleteObject(flush)");
    return kSystemGdiCalls.deleteObject(object);
}
BOOL WINAPI RecordPatBlt(HDC dc, int x, int y, int width, int height, DWORD operation) {
    Record("PatBlt(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + (operation == BLACKNESS ? ", BLACKNESS)" : ")"));
    return kSystemGdiCalls.patBlt(dc, x, y, width, height, operation);
}
int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT style) {
    Record(std::string("MessageBox(") + caption + ", " + std::to_string(style) + ")");
    return IDOK;  // no box that waits for a click
}

// Positions in the record, -1 when missing.
int Find(const std::string& call, int from = 0) {
    for (size_t i = size_t(from); i < Calls.size(); ++i)
        if (Calls[i] == call) return int(i);
    return -1;
}

std::string AllCalls() {
    std::string text;
    for (const std::string& c : Calls) text += c + "\n";
    return text;
}

class GdiCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Calls.clear();
        GdiCalls = kSystemGdiCalls;
        GdiCalls.showCursor = RecordShowCursor;
        GdiCalls.lockSurface = RecordLock;
        GdiCalls.unlockSurface = RecordUnlock;
        GdiCalls.createPalette = RecordCreatePalette;
        GdiCalls.selectPalette = RecordSelectPalette;
        GdiCalls.realizePalette = RecordRealizePalette;
        GdiCalls.deleteObject = RecordDeleteObject;
        GdiCalls.patBlt = RecordPatBlt;
        GdiCalls.messageBox = RecordMessageBox;
        ASSERT_TRUE(UseDisplayDriver(&GdiDisplayDriver));
        ResetPlayerWindow();
        PlayerWindow.instance = GetModuleHandleA(nullptr);
    }
    void TearDown() override {
        ClosePlayerWindow();
        GdiCalls = kSystemGdiCalls;
    }

    // A player window with a direct-output buffer, shown and in front.
    GraphicsBuffer* Open(uint32_t flags, uint32_t scale) {
        PlayerWindow.displayWidthOption = kWidth * scale;
        PlayerWindow.displayHeightOption = kHeight * scale;
        if (!OpenPlayerWindow(kWidth, kHeight, 0, 0, flags)) return nullptr;
        GraphicsBuffer* buffer = PlayerWindow.buffer;
        SetForegroundWindow(static_cast<HWND>(buffer->window));
        PumpMessages();
        return buffer;
    }

    static void FillPattern(GraphicsBuffer* buffer) {
        uint8_t palette[768];
        for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
        palette[3 * 200] = 255;  // a light colour, far from black
        palette[3 * 200 + 1] = 255;
        palette[3 * 200 + 2] = 255;
        SetBufferPalette(buffer, palette, 0);
        for (uint32_t y = 0; y < buffer->height; ++y)
            for (uint32_t x = 0; x < buffer->width; ++x) buffer->pixels[y * buffer->pitch + x] = 200;
    }
};

TEST_F(GdiCallsTest, SystemPaletteFlushedAtTheFirstBufferOnly) {
    ActiveDisplay.screenKnown = false;  // a fresh process's first buffer
    ASSERT_TRUE(Open(0, 1));
    const std::vector<std::string> flush = {
        "CreatePalette(256 black no-collapse)", "SelectPalette(flush, background)", "RealizePalette",
        "SelectPalette(other, background)", "DeleteObject(flush)"};
    int at = Find(flush[0]);
    ASSERT_GE(at, 0) << AllCalls();
    for (size_t i = 1; i < flush.size(); ++i) EXPECT_EQ(Calls.at(at + i), flush[i]) << AllCalls();

    ClosePlayerWindow();
    Calls.clear();
    ASSERT_TRUE(Open(0, 1));
    EXPECT_EQ(Find(flush[0]), -1) << AllCalls();
}

TEST_F(GdiCallsTest, CursorHiddenBeforeTheLockAndShownAfterTheUnlock) {
    GraphicsBuffer* buffer = Open(0, 1);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(buffer->blitContext) << "no DirectDraw output on this screen";
    // As where the cursor lives in screen memory, with the cursor over the window.
    buffer->softwareCursor = 1;
    POINT corner = {4, 4};
    ClientToScreen(static_cast<HWND>(buffer->window), &corner);
    SetCursorPos(corner.x, corner.y);
    FillPattern(buffer);
    Calls.clear();
    PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(kWidth), int32_t(kHeight));
    ASSERT_TRUE(buffer->directDrawActive) << AllCalls();
    int hide = Find("ShowCursor(FALSE)"), lock = Find("Lock"), unlock = Find("Unlock"), show = Find("ShowCursor(TRUE)");
    ASSERT_GE(hide, 0) << AllCalls();
    EXPECT_LT(hide, lock) << AllCalls();
    EXPECT_LT(lock, unlock) << AllCalls();
    EXPECT_LT(unlock, show) << AllCalls();
    // As often shown again as hidden.
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "ShowCursor(FALSE)"),
              std::count(Calls.begin(), Calls.end(), "ShowCursor(TRUE)"));
}

// The colour of the window's client pixel (x, y), as red, green, blue.
COLORREF PixelAt(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

TEST_F(GdiCallsTest, InterlacedRepaintFillsBlackFirst) {
    GraphicsBuffer* buffer = Open(kInterlaced, 2);
    ASSERT_TRUE(buffer);
    ASSERT_TRUE(buffer->blitContext) << "no DirectDraw output on this screen";
    ASSERT_TRUE(buffer->blitFlags & BlitFlagAlternateRows);
    FillPattern(buffer);
    PresentGraphicsBuffer(buffer, nullptr, 0, 0, 0, 0, int32_t(kWidth), int32_t(kHeight));
    ASSERT_TRUE(buffer->directDrawActive);

    // Something else drew over the client area; the system asks for a repaint.
    HWND window = static_cast<HWND>(buffer->window);
    HDC dc = GetDC(window);
    kSystemGdiCalls.patBlt(dc, 0, 0, int(buffer->displayWidth), int(buffer->displayHeight), WHITENESS);
    ReleaseDC(window, dc);
    ASSERT_EQ(PixelAt(window, 10, 11), RGB(255, 255, 255));
    Calls.clear();
    InvalidateRect(window, nullptr, FALSE);
    PumpMessages();

    const std::string black = "PatBlt(0, 0, " + std::to_string(2 * kWidth) + ", " + std::to_string(2 * kHeight) +
                              ", BLACKNESS)";
    int fill = Find(black), lock = Find("Lock");
    ASSERT_GE(fill, 0) << AllCalls();
    EXPECT_LT(fill, lock) << AllCalls();
    for (int y : {1, 11, 2 * int(kHeight) - 1}) EXPECT_EQ(PixelAt(window, 10, y), RGB(0, 0, 0)) << "row " << y;
    // The frame's rows, light (16-bit: within the screen's levels).
    EXPECT_GE(GetRValue(PixelAt(window, 10, 10)), 240);
}

TEST_F(GdiCallsTest, MessageBoxesStopSignForErrorsOnly) {
    // Boxes wait for a click, so scripted runs turn them off; here the
    // recorder stands in for the click.
    _putenv("QUORB_NO_MESSAGE_BOXES=");
    GdiDisplayDriver.ShowMessageBox(nullptr, "Error box", "text", true);
    GdiDisplayDriver.ShowMessageBox(nullptr, "Plain box", "text", false);
    _putenv("QUORB_NO_MESSAGE_BOXES=1");
    EXPECT_EQ(Calls, (std::vector<std::string>{"MessageBox(Error box, " + std::to_string(MB_OK | MB_ICONHAND) + ")",
                                               "MessageBox(Plain box, " + std::to_string(MB_OK) + ")"}));
}

}  // namespace
