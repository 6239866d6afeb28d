/*
 * Trims and copies zero-terminated text within the caller's own buffers.
 */
#include "player/command_text.h"

#include <cstring>

void TrimText(char* text) {
    // The scan stops at the terminating zero, which is not a blank, so all-blank text ends up
    // empty.
    char* start = text;
    while (IsBlank(static_cast<unsigned char>(*start))) ++start;
    size_t length = std::strlen(start);
    while (length > 0 && IsBlank(static_cast<unsigned char>(start[length - 1]))) --length;
    std::memmove(text, start, length);
    text[length] = 0;
}

bool CopyBoundedText(char* destination, uint32_t capacity, const char* source) {
    size_t length = std::strlen(source);
    if (capacity == 0) return false;
    // Equal is refused too, since the zero needs a byte: 128 bytes hold 127 characters.
    if (length >= capacity) {
        destination[0] = 0;
        return false;
    }
    std::memcpy(destination, source, length + 1);
    return true;
}
