// A small layer under the DirectSound driver: a sound service that offers
// one sound object, looping buffers with a readable play cursor, lock and
// unlock of regions, play, stop and rewind, plus the periodic timer that
// services the driver. Results are 0 for success, else the service's error
// code (negative for the system's error results).
//
// Services are chosen by name, like the wave devices:
//   "directsound"  the system's DirectSound, DSOUND.DLL loaded at run time
//                  (Win32 builds only; the default there)
// A program may add services of its own; the tests add "virtual", buffers
// that play by the replaceable clock and record every byte that plays.
// QUORB_SOUND_SERVICE picks one by name for the process; tests call
// SelectLoopingSound. POSIX builds have no default: there DirectSound is
// never available and the player keeps the wave output driver.
#pragma once

#include <cstdint>

#include "sound/wave_device.h"

// Creation flags of a buffer, with the values of the system's.
constexpr uint32_t kBufferPrimary = 0x1;
constexpr uint32_t kBufferControlPan = 0x40;
constexpr uint32_t kBufferControlVolume = 0x80;
constexpr uint32_t kBufferGlobalFocus = 0x8000;
constexpr uint32_t kBufferPlayCursor2 = 0x10000;

constexpr uint32_t kCooperativePriority = 2;

// A buffer description as the system has it: size 20 on 32-bit Windows.
struct LoopingBufferDescription {
    uint32_t Size;
    uint32_t Flags;
    uint32_t BufferBytes;
    uint32_t Reserved;
    const WaveFormat* Format;  // null for the primary buffer
};

struct LoopingSoundOps {
    const char* Name;
    // Makes the service usable (loads its library); false when it cannot be had.
    bool (*Load)();
    int32_t (*CreateObject)(void** object);  // on the default device
    void (*ReleaseObject)(void* object);
    int32_t (*SetCooperativeLevel)(void* object, void* window, uint32_t level);
    int32_t (*CreateBuffer)(void* object, const LoopingBufferDescription* description, void** buffer);
    void (*ReleaseBuffer)(void* buffer);
    int32_t (*GetPlayCursor)(void* buffer, uint32_t* play);
    // A region of bytes from offset on, in up to two parts when it wraps.
    int32_t (*Lock)(void* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2);
    int32_t (*Unlock)(void* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    int32_t (*PlayLooping)(void* buffer);
    int32_t (*Stop)(void* buffer);
    int32_t (*SetPlayPosition)(void* buffer, uint32_t offset);
    int32_t (*SetFormat)(void* buffer, const WaveFormat* format);
    int32_t (*SetPan)(void* buffer, int32_t pan);        // hundredths of a decibel
    int32_t (*SetVolume)(void* buffer, int32_t volume);  // hundredths of a decibel
    // A periodic timer calling tick; 0 when none could be had.
    uintptr_t (*StartTimer)(uint32_t delay, uint32_t resolution, void (*tick)());
    void (*KillTimer)(uintptr_t timer);
    // The first top-level window of this process, else the active window.
    void* (*ProcessWindow)();
};

#ifdef _WIN32
// The system's DirectSound (direct_sound_win32.cpp), the Windows default.
extern const LoopingSoundOps kSystemDirectSound;
#endif

// The services this build has, by name; null for an unknown name.
const LoopingSoundOps* FindLoopingSound(const char* name);
// Adds a service after the build's own, found by its name from then on;
// false when no more can be added.
bool AddLoopingSound(const LoopingSoundOps* service);
// Picks the service later uses take; false (and no change) for an unknown name.
bool SelectLoopingSound(const char* name);
// The selected service, else QUORB_SOUND_SERVICE's, else the build's
// default; null when the build has none.
const LoopingSoundOps* CurrentLoopingSound();
