// What the player tells the on-screen display: the file it plays, and where
// playing stands after every frame and every key.
#pragma once

#include "quorb/quorb.h"

// The file's name and length, shown as the file starts.
void FeedOnScreenFile(const char* name, const Quorb* handle);
// The position, the volume and the pause; a seek, a volume change or a
// pause since the last call shows the display.
void FeedOnScreen();
