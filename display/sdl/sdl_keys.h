// How SDL's keyboard and text events become the player window's key
// messages: the character, key-down and system-key-down events the key code
// table of the display layer expects.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "display/window_event.h"

// At most this many window events come from one SDL event (a text event
// may carry several characters).
constexpr int kMaxEventsPerSdlEvent = 32;

// The window events of one keyboard or text event; returns how many were
// written to out (0 when the event means nothing to the player).
int TranslateSdlKeyEvent(const SDL_Event& event, WindowEvent* out, int capacity);

// The virtual key of an SDL key, or 0 for keys the player has no code for
// apart from their characters.
uint32_t VirtualKeyForSdlKey(SDL_Keycode key);
