// The player's fixed text buffers and the routines that keep text within
// them, shared by the command text and the argument names behind it.
#pragma once

#include <cstdint>

// Fixed text buffers of the player. Input that does not fit is refused,
// never cut: a cut name could silently name another file.
constexpr uint32_t kCommandTextSize = 256;
constexpr uint32_t kFileListSize = 128;
#ifdef _WIN32
constexpr uint32_t kFileNameSize = 128;
#else
// Names come from the argument vector here: any path, and the extension.
constexpr uint32_t kFileNameSize = 4096 + 5;
#endif

// The extension a name without one is opened with.
constexpr const char kDefaultExtension[] = ".Qrb";

// Blanks: bytes 1 to 32.
inline bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Removes leading and trailing blanks in place.
void TrimText(char* text);

// Copies source into destination of capacity bytes; false (destination
// emptied) when it does not fit with its terminating zero.
bool CopyBoundedText(char* destination, uint32_t capacity, const char* source);
