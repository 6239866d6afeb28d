// The self-play slot: a command text stored in the program's initialised
// data, which a copy of the program that carries a video appended to its
// own file plays with no argument at all. A tool outside the program finds
// the slot by its two markers and writes the text into it.
#pragma once

#include <cstdint>

constexpr uint32_t kSelfPlaySlotSize = 224;
constexpr uint32_t kSelfPlayTextOffset = 8;
constexpr uint32_t kSelfPlayTextSize = 208;
constexpr uint32_t kSelfPlayEndOffset = 216;

// "SELFPLAY", the 208-byte text (empty in an ordinary copy), "QUORBEL!".
extern volatile char SelfPlaySlot[kSelfPlaySlotSize];

// The slot's text, cut at its terminator and always terminated.
void ReadSelfPlayText(char* text);
// Puts text into the slot (tests); false when it does not fit.
bool WriteSelfPlayText(const char* text);

// The command text to play when the slot holds text: the slot's switches
// parsed first, then its remaining text, a blank and commandText joined into
// combined (kSelfPlayTextSize bytes). Returns 0 when the slot is empty
// (commandText is used as it is), 1 when combined holds the text to use,
// -1 when playing must end (the usage text has been shown).
int32_t ApplySelfPlaySlot(const char* commandText, char* combined);
