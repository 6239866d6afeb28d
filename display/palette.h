// Keeping a graphics buffer's colours in step with the video while the
// screen's static colours stay the system's.
#pragma once

#include <cstdint>

#include "display/graphics_buffer.h"

// Logical palette entry flag of the colours the video owns.
constexpr uint8_t kPaletteNoCollapse = 4;

// The video's 256 colours, in the given layout bits (0: red, green, blue).
void SetBufferPalette(GraphicsBuffer* buffer, const void* palette, uint32_t layout);
// Makes the buffer's palette object from dibColors.
void CreateBufferPalette(GraphicsBuffer* buffer);
// The screen's current 256 colours as red, green, blue.
void ReadSystemPalette(uint8_t* rgb768);
// The player window's buffer takes the current system palette.
void UseSystemPalette();

// Logical entries (red, green, blue, flags) for the buffer's dibColors.
void BuildLogicalPalette(const GraphicsBuffer* buffer, uint8_t* entries);
