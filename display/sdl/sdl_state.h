// The SDL back-end's process-wide state, shared by its window and its
// drawing halves.
#pragma once

#include <SDL.h>

#include <deque>
#include <string>

#include "display/window_event.h"

struct GraphicsBuffer;

struct SdlDisplayState {
    bool started = false;
    SDL_Window* window = nullptr;  // the player window, null when none
    // Events made by the back-end itself (the window's destruction), handed
    // out before SDL's own.
    std::deque<WindowEvent> pending;
    // The client size the player last placed the window at: away from it
    // the picture is scaled (sdl_scaled.cpp).
    int placedWidth = 0, placedHeight = 0;
    // The title the player asked for, and the file it was shown with.
    std::string requestedTitle;
    uint32_t titleGeneration = 0;
    // The buffer the window shows, as the player window tells it, and the
    // colours it is drawn with (its palette object, once it has one).
    GraphicsBuffer* buffer = nullptr;
    SDL_Palette* colors = nullptr;
    // What the on-screen display last put over the picture.
    bool osdShown = false;
    std::string osdText;
};
extern SdlDisplayState SdlDisplay;

// Kind-5 buffer surfaces and drawing (sdl_surface.cpp).
struct DrawRect;
bool SdlOpenSurface(GraphicsBuffer* buffer, uint32_t request);
void SdlSetWindowBuffer(GraphicsBuffer* buffer);
void SdlCloseSurface(GraphicsBuffer* buffer);
void SdlDrawRects(GraphicsBuffer* buffer, void* dc, const DrawRect* rects, uint32_t count);
void* SdlCreatePalette(GraphicsBuffer* buffer, const uint8_t* entries, uint32_t count);
// The colours the window's buffer is drawn with; null for any other buffer
// and before the first palette.
SDL_Palette* SdlBufferColors(const GraphicsBuffer* buffer);
void SdlDeletePalette(void* palette);

// The full-screen kinds (sdl_full_screen.cpp).
bool SdlFullScreenAvailable();
bool SdlOpenFullScreen(GraphicsBuffer* buffer);
void SdlCloseFullScreen(GraphicsBuffer* buffer);
void SdlStopFullScreen();  // closes what a buffer left open
uint8_t* SdlDisplayMemory();
void SdlPresentFullScreen(GraphicsBuffer* buffer);
void SdlSendPaletteToFullScreen(GraphicsBuffer* buffer);
SDL_Window* SdlFullScreenWindow();  // null while no full-screen buffer is open
void SdlScanOutFullScreen();
void SdlFullScreenWindowEvent(const SDL_WindowEvent& event);

// The scaled picture and the desktop full screen (sdl_scaled.cpp).
bool SdlScaledPathWanted(SDL_Window* window);
// False when no renderer can be had: the window surface paths draw then.
bool SdlDrawScaled(GraphicsBuffer* buffer, SDL_Window* window, const DrawRect* rects, uint32_t count);
// Presents the scaled picture again without new pixels; false when the
// buffer is not on the scaled path.
bool SdlRedrawScaled(const GraphicsBuffer* buffer);
// Lets the renderer go; true when there was one.
bool SdlLeaveScaledPath();
void SdlForgetBufferTexture(const GraphicsBuffer* buffer);
bool SdlInDesktopFullScreen();
void SdlToggleDesktopFullScreen();
// While the window covers the desktop a placement is kept for the return;
// false when the window is not full screen.
bool SdlKeepPlacementForLater(int32_t x, int32_t y, int32_t width, int32_t height);
void SdlStopScaled();

// The on-screen display's picture (sdl_osd.cpp).
bool SdlOsdVisible();
// Null when there is no font to draw with.
SDL_Surface* SdlOsdPicture(int outputHeight);
// Its place in the bottom-left corner of the picture area.
SDL_Rect SdlOsdPlace(const SDL_Surface* picture, const SDL_Rect& area);
void SdlStopOsd();

// The message box (sdl_message_box.cpp).
void SdlShowMessageBox(void* owner, const char* caption, const char* message, bool error);
