// Where a scaled picture goes in a window: the largest size that fits with
// the picture's shape kept, centred, and whether that is a whole multiple
// of the buffer (drawn exactly, pixel for pixel).
#pragma once

#include <cstdint>

struct FittedPicture {
    int32_t x, y, width, height;
};

// The picture of pictureWidth x pictureHeight (its shape on screen) fitted
// into an output of outputWidth x outputHeight; empty when either is empty.
FittedPicture FitPicture(int32_t outputWidth, int32_t outputHeight, int32_t pictureWidth, int32_t pictureHeight);

// Whether the fitted picture is the buffer scaled by one whole number in
// both directions.
bool IsWholeMultiple(const FittedPicture& fitted, int32_t bufferWidth, int32_t bufferHeight);
