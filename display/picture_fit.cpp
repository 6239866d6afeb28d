/*
 * Fits a picture into an output by letting one side limit it and deriving the other from the
 * picture's shape, and tells whether the result is an exact enlargement of a buffer.
 */
#include "display/picture_fit.h"

FittedPicture FitPicture(int32_t outputWidth, int32_t outputHeight, int32_t pictureWidth, int32_t pictureHeight) {
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return {0, 0, 0, 0};
    int64_t width, height;
    // Compared crosswise so that no division rounds the choice.
    if (int64_t(outputWidth) * pictureHeight <= int64_t(outputHeight) * pictureWidth) {
        width = outputWidth;
        height = int64_t(outputWidth) * pictureHeight / pictureWidth;
    } else {
        height = outputHeight;
        // A 640x480 picture in 1920x1080 is limited by height: 1080 * 640 / 480 gives width 1440,
        // and x becomes 240.
        width = int64_t(outputHeight) * pictureWidth / pictureHeight;
    }
    // A very flat or narrow shape can divide down to 0.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    return {int32_t((outputWidth - width) / 2), int32_t((outputHeight - height) / 2), int32_t(width), int32_t(height)};
}

bool IsWholeMultiple(const FittedPicture& fitted, int32_t bufferWidth, int32_t bufferHeight) {
    if (bufferWidth <= 0 || bufferHeight <= 0 || fitted.width <= 0 || fitted.height <= 0) return false;
    if (fitted.width % bufferWidth != 0 || fitted.height % bufferHeight != 0) return false;
    return fitted.width / bufferWidth == fitted.height / bufferHeight;
}
