// The display mode switch of the GDI back-end (gdi_resolution.cpp).
#pragma once

#include <cstdint>

// Mode 0 restores the user's display mode; 1 to 4 switch to 640x400,
// 640x480, 800x600 and 1024x768. 1 when the system made the change, 0 when
// it refused, lacks ChangeDisplaySettingsA, or the mode is not one of these.
int32_t SetDisplayMode(int32_t mode);
