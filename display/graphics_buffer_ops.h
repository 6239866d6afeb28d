// Opening, closing and describing graphics buffers, and the display mode.
#pragma once

#include <cstdint>

#include "display/graphics_buffer.h"

// A buffer of the requested kind (kind in the low bits, 0 automatic, and the
// request bits of graphics_buffer.h) for a width x height video shown at
// displayWidth x displayHeight (0: the video's size). Null when the kind
// cannot be had or memory runs out.
GraphicsBuffer* OpenGraphicsBuffer(void* window, uint32_t request, uint32_t width, uint32_t height,
                                   uint32_t displayWidth, uint32_t displayHeight);
void CloseGraphicsBuffer(GraphicsBuffer* buffer);
// Sets every row's width bytes to the colour.
void FillGraphicsBuffer(GraphicsBuffer* buffer, uint8_t color);
// The back-end's name, and the blit mode when DirectDraw presented; text
// must hold kDescriptionSize bytes. Returns text.
constexpr uint32_t kDescriptionSize = 96;
char* DescribeGraphicsBuffer(const GraphicsBuffer* buffer, char* text);
// 0 restores the user's display mode; 1 to 4 choose 640x400, 640x480,
// 800x600 and 1024x768. 1 on success.
int32_t SetDisplayResolution(int32_t mode);
