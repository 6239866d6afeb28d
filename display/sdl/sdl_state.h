// The SDL back-end's process-wide state, shared by its window and its
// drawing halves.
#pragma once

#include <SDL.h>

#include <deque>

#include "display/window_event.h"

struct SdlDisplayState {
    bool started = false;
    SDL_Window* window = nullptr;  // the player window, null when none
    // Events made by the back-end itself (the window's destruction), handed
    // out before SDL's own.
    std::deque<WindowEvent> pending;
};
extern SdlDisplayState SdlDisplay;

// Kind-5 buffer surfaces and drawing (sdl_surface.cpp).
struct GraphicsBuffer;
struct DrawRect;
bool SdlOpenSurface(GraphicsBuffer* buffer);
void SdlCloseSurface(GraphicsBuffer* buffer);
void SdlDrawRects(GraphicsBuffer* buffer, void* dc, const DrawRect* rects, uint32_t count);
void* SdlCreatePalette(GraphicsBuffer* buffer, const uint8_t* entries, uint32_t count);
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

// The message box (sdl_message_box.cpp).
void SdlShowMessageBox(void* owner, const char* caption, const char* message, bool error);
