// The full-screen modes: a picture of palette indices 320 pixels wide and
// 240 or 200 rows high, into which a frame sent to the mode lands centred.
// Shared by the back-ends that show these modes themselves: our DISPDIB
// library beside the Windows player and the SDL back-end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int32_t kFullScreenModeWidth = 320;

// Copies the first rowsCarried rows (at most rows) of a frame `width` bytes
// wide and `rows` high, bottom row first when bottomUp, centred into the
// mode's memory (kFullScreenModeWidth x modeHeight bytes). What lies outside
// the mode is cut off; nothing is written outside it.
inline void PlaceFrameInMode(uint8_t* mode, int32_t modeHeight, const uint8_t* frame, int32_t width, int32_t rows,
                             bool bottomUp, int64_t rowsCarried) {
    if (width <= 0 || rows <= 0) return;
    const int32_t left = (kFullScreenModeWidth - width) / 2, top = (modeHeight - rows) / 2;
    const int32_t firstColumn = left < 0 ? -left : 0;
    const int32_t lastColumn = width < kFullScreenModeWidth - left ? width : kFullScreenModeWidth - left;
    if (lastColumn <= firstColumn) return;
    for (int32_t row = 0; row < rows && row < rowsCarried; ++row) {
        const int32_t y = top + (bottomUp ? rows - 1 - row : row);
        if (y < 0 || y >= modeHeight) continue;
        std::memcpy(mode + size_t(y) * kFullScreenModeWidth + left + firstColumn,
                    frame + size_t(row) * size_t(width) + firstColumn, size_t(lastColumn - firstColumn));
    }
}
