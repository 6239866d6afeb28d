// The tests' wave device: it plays by the clock as the null device does,
// records every byte handed to it and can be told to fail; tests drive it
// through the replaceable clock, so any speed of playback is deterministic.
// Linked into a program, it is found by its name, "virtual".
#pragma once

#include <cstdint>
#include <vector>

#include "sound/clocked_wave.h"
#include "sound/wave_device.h"

extern const WaveDeviceOps kVirtualWaveDevice;

// How the next virtual devices behave when opened.
struct VirtualWaveBehaviour {
    uint32_t FailOpenWith = 0;  // nonzero: Open returns this error code
    bool NeverPlay = false;     // opened stalled: no block is ever done (a probe never finishes)
};
void SetVirtualWaveBehaviour(const VirtualWaveBehaviour& behaviour);

// What a virtual device saw, kept after its close until the history is cleared.
struct VirtualWaveRecord {
    WaveFormat Format{};
    uintptr_t Instance = 0;
    bool Open = false;
    uint32_t Volume = 0xFFFFFFFFu;
    uint32_t Resets = 0;
    std::vector<uint8_t> Received;        // every byte written, in order
    std::vector<uint32_t> BlockLengths;   // length of each write
    WavePlaying Playing;                  // of the bytes of Received
};

// Devices opened since the last clear, oldest first.
const std::vector<VirtualWaveRecord*>& VirtualWaveHistory();
VirtualWaveRecord* LastVirtualWave();
void ClearVirtualWaveHistory();  // only while no virtual device is open

// Bytes the device has played by the time now (without moving it on).
uint64_t VirtualWavePlayedAt(const VirtualWaveRecord* record, uint32_t now);
// Stops or resumes the device's playing from the current clock reading on.
void SetVirtualWaveStalled(VirtualWaveRecord* record, bool stalled);
