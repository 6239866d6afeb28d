// The Win32 display back-end, a real window drawn with GDI (name "gdi"):
// buffer kinds 4 (StretchDIBits) and 5 (a DIB section), and the full-screen
// kinds 1 to 3 through the DISPDIB library (gdi_full_screen.h).
#pragma once

#include "display/display_driver.h"

extern const DisplayDriver GdiDisplayDriver;
