// The 8-bit picture the player decodes into, and everything its display
// back-end needs to show it: the record (blit/graphics_buffer_record.h) and
// its kinds, request bits and queue modes. Platform objects are opaque; each
// back-end knows what its own pointers hold.
#pragma once

#include <cstdint>

#include "blit/graphics_buffer_record.h"
#include "quorb/quorb.h"

// Buffer kinds: which back-end shows the buffer.
constexpr uint32_t kKindAutomatic = 0;
constexpr uint32_t kKindFullScreen240 = 1;
constexpr uint32_t kKindFullScreen200 = 2;
constexpr uint32_t kKindFullScreenDirect = 3;
constexpr uint32_t kKindStandardDib = 4;
constexpr uint32_t kKindDibSection = 5;

// Open request bits beside the kind.
constexpr uint32_t kRequestKindMask = 0x7F;
constexpr uint32_t kRequestNoDirectDraw = 0x80;
constexpr uint32_t kRequestSmooth = 0x100;
constexpr uint32_t kRequestInterlace = 0x200;

// Rectangle queue modes.
constexpr uint32_t kRectsAtOnce = 0;
constexpr uint32_t kRectsReplaying = 1;
constexpr uint32_t kRectsCollecting = 2;

// PresentGraphicsBuffer's result when the whole buffer went out.
constexpr uint32_t kPresentedWhole = 256;

