// A small wave output device layer under the wave output driver: a device
// opens with a PCM format, accepts blocks of PCM, marks each block done once
// it has played, can be reset (every block done at once) and closed, and
// sets its volume. It plays at the byte rate of its format.
//
// Devices are chosen by name, like the drivers of SDL's audio layer:
//   "waveout"  the system's waveOut service (Win32 builds only; the default there)
//   "null"     plays by the real clock and discards the sound (the library's
//              POSIX default)
// A program adds a device of its own with InstallWaveDevice; it becomes the
// default (the player's "sdl" device, SDL audio). AddWaveDevice adds one
// that is only found by its name: the tests add "virtual", which plays by
// the replaceable clock and records every byte. The environment variable
// QUORB_WAVE_DEVICE picks one by name for the process; tests call
// SelectWaveDevice. Each of the library's back-ends is one entry in the list
// in wave_device.cpp, its default first.
#pragma once

#include <cstdint>

// The PCM format record handed to a device.
struct WaveFormat {
    uint16_t FormatTag;         // 1: PCM
    uint16_t Channels;
    uint32_t SamplesPerSecond;
    uint32_t AverageBytesPerSecond;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
};

// Block flags, with the values of the system's wave headers.
constexpr uint32_t kWaveBlockDone = 0x01;
constexpr uint32_t kWaveBlockPrepared = 0x02;
constexpr uint32_t kWaveBlockQueued = 0x10;

// One 32-byte block header; its layout is the system's wave header on
// 32-bit Windows, so the waveOut device hands it over as it is.
struct WaveBlockHeader {
    uint8_t* Data;
    uint32_t Length;
    uint32_t BytesRecorded;
    uintptr_t User;
    uint32_t Flags;
    uint32_t Loops;
#if UINTPTR_MAX == 0xFFFFFFFFu
    void* Next;
    uintptr_t Reserved;
#endif
};
static_assert(sizeof(WaveBlockHeader) == 32, "a block header is 32 bytes");

inline bool WaveBlockIsDone(const WaveBlockHeader* header) {
    return (__atomic_load_n(&header->Flags, __ATOMIC_ACQUIRE) & kWaveBlockDone) != 0;
}

// What every device does to a block's flags: preparing marks it, a write
// queues it, and once played (or reset) it is done, which the driver may
// read from another thread.
inline void MarkWaveBlockQueued(WaveBlockHeader* header) {
    header->Flags = (header->Flags & ~kWaveBlockDone) | kWaveBlockQueued;
}
inline void MarkWaveBlockDone(WaveBlockHeader* header) {
    uint32_t flags = (header->Flags & ~kWaveBlockQueued) | kWaveBlockDone;
    __atomic_store_n(&header->Flags, flags, __ATOMIC_RELEASE);
}

struct WaveDeviceOps;

// Every open device starts with its operations, so that devices of several
// kinds can be open at once.
struct WaveDevice {
    const WaveDeviceOps* Ops;
};

// Results are 0 for success, else an error code of the device.
struct WaveDeviceOps {
    const char* Name;
    uint32_t (*Open)(WaveDevice** device, const WaveFormat* format, uintptr_t instance);
    uint32_t (*Prepare)(WaveDevice* device, WaveBlockHeader* header);
    uint32_t (*Unprepare)(WaveDevice* device, WaveBlockHeader* header);
    uint32_t (*Write)(WaveDevice* device, WaveBlockHeader* header);
    uint32_t (*Reset)(WaveDevice* device);   // stops playing; every queued block becomes done
    uint32_t (*Close)(WaveDevice* device);
    // Right channel in the high word, left in the low word.
    uint32_t (*SetVolume)(WaveDevice* device, uint32_t volume);
    // Devices that play without a thread of their own move on here; the
    // driver calls it before it looks at the done flags. May be null.
    void (*Update)(WaveDevice* device);
};

// Prepare and Unprepare of devices that need nothing more than the flag.
inline uint32_t MarkWaveBlockPrepared(WaveDevice*, WaveBlockHeader* header) {
    header->Flags |= kWaveBlockPrepared;
    return 0;
}
inline uint32_t MarkWaveBlockUnprepared(WaveDevice*, WaveBlockHeader* header) {
    header->Flags &= ~kWaveBlockPrepared;
    return 0;
}

// The devices this build has, by name; null for an unknown name.
const WaveDeviceOps* FindWaveDevice(const char* name);
// Adds a device of the program's own, findable by its name and the default
// from then on; one at a time, a later call replacing it.
void InstallWaveDevice(const WaveDeviceOps* device);
// Adds a device beside the others, found by its name from then on; false
// when no more can be added.
bool AddWaveDevice(const WaveDeviceOps* device);
// Picks the device later opens use; false (and no change) for an unknown name.
bool SelectWaveDevice(const char* name);
// The device opens use: the selected one, else QUORB_WAVE_DEVICE, else the
// default (the installed device, else the library's first).
const WaveDeviceOps* CurrentWaveDevice();

#ifdef _WIN32
// The system's waveOut service (wave_device_win32.cpp), the Windows default.
extern const WaveDeviceOps kSystemWaveOutDevice;
#endif

// The error code a device returns when it cannot be opened (MMSYSERR_ALLOCATED).
constexpr uint32_t kWaveErrorAllocated = 4;
