// The headless display back-end, for machines where no window can be
// opened (QUORB_DISPLAY=headless, and the last choice everywhere): the
// player keeps its timing, but nothing is shown and nothing is kept of what
// it draws, so its memory stays the same however long it plays. There are
// no input events; message boxes go to standard error.
#pragma once

#include "display/display_driver.h"

extern const DisplayDriver HeadlessDisplayDriver;

// The frame a window of this look would have on a real screen: the width
// of each side and the height above the client area.
void HeadlessWindowFrame(const WindowLook& look, int32_t* side, int32_t* top);
// A message box as lines on standard error.
void WriteMessageBoxText(const char* caption, const char* message, bool error);
