// Reading, buffering and frame records of an open handle. Used by the frame
// clock and by the tests that step through a file.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Debug lines go out only when the low 8 bits of this equal 1. Read from
// the profile by the first QuorbOpen of the process.
extern uint32_t DebugLevel;
void DebugLine(const char* text);  // writes text when debugging is on

extern uint32_t ReadSpeedSetting;
extern int32_t FrameRateSetting;

// Foreground read of count bytes from ReadPosition on; returns bytes delivered.
uint32_t ReadData(Quorb* handle, void* buffer, uint32_t count);
// One 4096-byte block of read-ahead into the ring; returns bytes read.
uint32_t BackgroundRead(Quorb* handle);
// Reads the record of frame FrameNumber (or only points at it when preloaded).
void ReadFrameRecord(Quorb* handle);
// Positions the handle at frame FrameNumber and reads its record.
void SeekFrame(Quorb* handle);

// Cuts the current record into chunks, applies its palette and wraps at the
// end of the file. After it, every chunk pointer and length lies inside the
// current record: [Record, Record + RecordSize).
void ParseFrameRecord(Quorb* handle);
void DecodePaletteChunk(Quorb* handle, const uint8_t* chunk, const uint8_t* chunkEnd);
