// The platform services the portable code relies on: reading files, the
// millisecond clock, the debugger output and the one profile value.
// Win32 builds use the system's own calls; POSIX builds have a small layer
// of ours with the same behaviour. Everything here is process-wide.
#pragma once

#include <cstdint>

#include "quorb/quorb.h"

using FileHandle = QuorbFileHandle;
constexpr FileHandle kInvalidFile = QUORB_INVALID_FILE;

enum class SeekFrom { Begin, Current };

// Opens an existing file for reading, sharing reads with others, with the
// sequential-scan hint. kInvalidFile when it cannot be opened.
FileHandle FileOpenForReading(const char* path);
// Reads up to count bytes; returns the bytes read (0 at the end or on error).
uint32_t FileRead(FileHandle file, void* buffer, uint32_t count);
// Moves the file pointer and returns the new position (low 32 bits), or
// 0xFFFFFFFF on failure.
uint32_t FileSeek(FileHandle file, int32_t distance, SeekFrom from);
void FileClose(FileHandle file);
// Bytes in the file, saturated at 0xFFFFFFFF; 0 when it cannot be told.
uint32_t FileSize(FileHandle file);
// Tests can watch every FileRead: the position it starts at and the bytes
// asked for. Null removes the observer.
using FileReadObserver = void (*)(FileHandle file, uint32_t position, uint32_t count);
void SetFileReadObserver(FileReadObserver observer);

// Milliseconds of the multimedia clock. Wraps like a 32-bit counter.
uint32_t ClockMilliseconds();
// Tests put a clock of their own in place of the real one; null restores it.
using ClockSource = uint32_t (*)();
void SetClockSource(ClockSource source);

// One line for a debugger; POSIX writes it to standard error.
void DebugOutput(const char* text);
// A test can catch the debug lines instead; null restores the default.
using DebugSink = void (*)(const char* text);
void SetDebugSink(DebugSink sink);

// The integer value `key` of section `section` of the user's profile, or
// fallback when absent. POSIX reads QUORBEL_<KEY> from the environment,
// then the [section] of $XDG_CONFIG_HOME/quorbel.ini (~/.config/quorbel.ini).
int32_t ProfileInt(const char* section, const char* key, int32_t fallback);

// Gives the processor up for about a millisecond, for polling loops.
void YieldBriefly();
