// Reading, buffering and frame records of an open handle. Used by the frame
// clock and by the tests that step through a file.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

// Debug lines go out only when the low 8 bits of this equal 1. Read from
// the profile by the first QuorbOpen of the process.
extern uint32_t DebugLevel;
void DebugLine(const char* text);  // writes text when debugging is on
// prefix, then the text or the number in decimal, then "\r\n".
void DebugLineText(const char* prefix, const char* text);
void DebugLineSigned(const char* prefix, int64_t value);
void DebugLineUnsigned(const char* prefix, uint64_t value);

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

// 6-bit colour level to 8 bits: (x << 2) | (x >> 4).
extern const uint8_t LevelTable[64];

// Number of entries of the frame tables: Frames, plus the ring frame.
inline uint32_t FrameTableEntries(const Quorb* handle) {
    return handle->Frames + (handle->Flags & QUORB_FLAG_RING_FRAME);
}
