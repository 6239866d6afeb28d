// The frame decoder's process-wide state: the 16-bit colour table that
// QuorbDecodeFrame fills from the handle before each decode. Everything else
// a decode needs lives in locals of DecodeVideoFrame, so nothing leaks from
// one frame or handle to the next. Frame decoding, tree building and audio
// decoding run one at a time on the caller's thread.
#pragma once

#include <cstdint>

extern uint16_t DecoderColor16Table[256];
