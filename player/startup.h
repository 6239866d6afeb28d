// The program's entry point: the command line, the controlling
// application's window (/#), playing, and telling the controller at the end
// which player ran.
#pragma once

#include <cstdint>

// Messages of the controller protocol.
constexpr uint32_t kIdentifyMessage = 10019;
constexpr intptr_t kControllerTakesOver = 8995;
constexpr uint32_t kHandOffCode = 4660;
// The title a controller that handles everything itself begins with.
constexpr char kControllerTitle[] = "Quorbel for Windows";

// The hand-off text: "QuorbPlay - V3.1r  " and a copyright line.
extern const char kHandOffText[];

// Runs the player on one command line (without the program name). Returns 0.
int StartUp(void* instance, void* previousInstance, const char* commandLine, int showState);

// WM_COPYDATA to window with this code, size and data; the message's result.
intptr_t SendCopyData(void* window, uintptr_t wParam, uint32_t code, uint32_t size, const void* data);

// Back to a fresh process (tests).
void ResetStartUp();
