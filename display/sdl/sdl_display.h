// The SDL2 display back-end ("sdl"): the player window as an SDL window,
// its keys, focus and paint requests through SDL's event queue, buffer
// kinds 4 and 5 drawn through SDL's pixel conversion, and kind 5 converted
// straight into an 8-bit or 16-bit window surface with QuorbBlit, and the
// full-screen kinds 1 to 3 on a window of their own (sdl_full_screen.cpp)
// where SDL has a window system. It reaches no other programs' windows.
#pragma once

#include "display/display_driver.h"

extern const DisplayDriver SdlDisplayDriver;
