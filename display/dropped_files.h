// Files dropped on the player window, oldest first, until the player takes
// them to play after the current one.
#pragma once

#include <string>

void QueueDroppedFile(const char* path);
bool DroppedFileWaiting();
// The oldest dropped file; false when none waits.
bool TakeDroppedFile(std::string* path);
void ForgetDroppedFiles();
