/*
 * Copies out of a ring and fills it with silence, splitting the work in two where it crosses the
 * end. Both functions return the advanced position for the caller to store.
 */
#include <cstring>

#include "sound/sound_driver.h"

uint8_t* CopyFromRing(uint8_t* destination, uint8_t* read, uint8_t* start, uint8_t* end,
                      uint32_t n) {
    uint32_t untilEnd = static_cast<uint32_t>(end - read);
    // Equality counts as wrapping, so a read that stops exactly at end returns start.
    if (n >= untilEnd) {
        if (untilEnd != 0) {
            std::memcpy(destination, read, untilEnd);
            destination += untilEnd;
            n -= untilEnd;
        }
        read = start;
    }
    if (n == 0) return read;
    // Never past the ring's end, whatever count a caller hands in.
    uint32_t available = static_cast<uint32_t>(end - read);
    if (n > available) n = available;
    std::memcpy(destination, read, n);
    return read + n;
}

uint8_t* FillRingWithSilence(uint8_t* write, uint8_t* start, uint8_t* end, uint32_t count,
                             uint8_t silence) {
    uint32_t size = static_cast<uint32_t>(end - start);
    if (count > size) count = size;
    uint32_t untilEnd = static_cast<uint32_t>(end - write);
    if (count < untilEnd) {
        std::memset(write, silence, count);
        return write + count;
    }
    // With 8 bytes, write at 6 and count 5, two go here, three at start, and start + 3 is
    // returned.
    std::memset(write, silence, untilEnd);
    std::memset(start, silence, count - untilEnd);
    return start + (count - untilEnd);
}
