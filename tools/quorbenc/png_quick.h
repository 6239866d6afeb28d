// The PNG frame most videos are cut into, 8-bit RGB or RGBA without
// interlacing or a transparent colour, decoded straight from the file's
// bytes with libdeflate, which inflates several times faster than the zlib
// behind libpng. Anything else, or anything amiss (a wrong checksum, data
// too short or too long), is left to libpng, which reads it or says why not.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngPicture;

// True when the picture was decoded, with the pixels libpng would give. The
// picture's data are gathered in place, so the bytes are changed.
bool DecodeCommonPng(uint8_t* bytes, size_t size, PngPicture* picture);

// The player shows no transparency: its pictures lie on black. Four bytes a
// pixel become three; rgb may be rgba itself.
void LayOverBlack(const uint8_t* rgba, size_t pixels, uint8_t* rgb);
