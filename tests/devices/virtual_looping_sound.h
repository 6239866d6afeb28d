// A looping sound service with no hardware behind it, for tests: buffers
// play at the byte rate of their format as ClockMilliseconds() moves on, and
// every byte a buffer plays is recorded, so a test driving the replaceable
// clock can check exactly what would have been heard. It can be told to
// fail each step, and records the calls it gets. Linked into a program, it
// is found by its name, "virtual".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/looping_sound.h"

extern const LoopingSoundOps kVirtualLoopingSound;

struct VirtualSoundBehaviour {
    bool Unavailable = false;           // Load fails (no library)
    int32_t FailCreateObject = 0;       // nonzero: CreateObject returns it
    int32_t FailCooperativeLevel = 0;
    int32_t FailGlobalFocusBuffer = 0;  // for secondary buffers asking for global focus
    int32_t FailSecondaryBuffer = 0;    // for every secondary buffer
    int32_t FailLock = 0;
    void* ProcessWindow = nullptr;      // what ProcessWindow answers
    void (*OnCursorRead)() = nullptr;   // called inside GetPlayCursor
};
void SetVirtualSoundBehaviour(const VirtualSoundBehaviour& behaviour);

struct VirtualSoundObject {
    bool Released = false;
    std::vector<std::pair<void*, uint32_t>> CooperativeLevels;  // window, level per call
};

struct VirtualSoundBuffer {
    LoopingBufferDescription Description{};
    WaveFormat Format{};              // of the description, or as SetFormat gave it
    bool Released = false;
    bool Playing = false;
    std::vector<uint8_t> Data;
    uint32_t Cursor = 0;              // play cursor
    uint64_t PlayedTotal = 0;         // bytes played since creation
    uint64_t AnchorPlayed = 0;        // PlayedTotal when playing last started
    uint32_t AnchorTime = 0;
    std::vector<uint8_t> Played;      // every byte that played, in order
    int32_t Pan = 0, Volume = 0;
};

// Everything since the last clear, in order of creation.
struct VirtualSoundHistory {
    std::vector<VirtualSoundObject*> Objects;
    std::vector<VirtualSoundBuffer*> Buffers;
    std::vector<std::string> Calls;   // one name per call, e.g. "CreateBuffer", "SetFormat"
    bool TimerRunning = false;
    void (*Tick)() = nullptr;         // what the running timer calls
};
const VirtualSoundHistory& VirtualSound();
// Frees the records; only while nothing of the service is in use.
void ClearVirtualSound();
// The secondary buffers in order of creation (the primary left out).
std::vector<VirtualSoundBuffer*> VirtualSecondaryBuffers();
// Moves a buffer's playing on to the clock's present reading.
void AdvanceVirtualBuffer(VirtualSoundBuffer* buffer);
// Runs the timer's tick once, as the system's timer thread would.
void TickVirtualSoundTimer();
