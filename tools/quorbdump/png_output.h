// Writes one PNG: 8-bit palette indices with their 256-colour palette, or
// red, green, blue triplets when no palette is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool WritePngImage(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels,
                   size_t pitch, const uint8_t* palette, std::string* error);
