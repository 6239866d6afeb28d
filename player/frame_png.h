// Writing an 8-bit frame with its palette as a PNG file.
#pragma once

#include <cstdint>

// rowStep: bytes from one row to the next (negative for bottom-up memory,
// with top pointing at the top row). palette: 256 entries of red, green,
// blue. False when the file could not be written (or the build has no PNG
// writer); nothing is left behind then.
bool WritePalettePng(const char* path, const uint8_t* top, int32_t rowStep, uint32_t width, uint32_t height,
                     const uint8_t* palette);
