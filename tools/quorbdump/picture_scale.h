// Resizes a red, green, blue picture by averaging the part of the source
// each output pixel covers (larger outputs repeat source pixels).
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> ScaleRgb(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t outWidth,
                              uint32_t outHeight);

// The size that fits a picture into largest x largest pixels keeping its
// shape: the longer side exactly largest, the other at least 1.
void FitInside(uint32_t width, uint32_t height, uint32_t largest, uint32_t* outWidth, uint32_t* outHeight);
