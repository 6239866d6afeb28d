// The Win32 display back-end, a real window drawn with GDI (name "gdi"):
// buffer kinds 4 (StretchDIBits) and 5 (a DIB section). No full-screen or
// DirectDraw kinds.
#pragma once

#include "display/display_driver.h"

extern const DisplayDriver GdiDisplayDriver;
