// Process-wide state that several files of the sound subsystem share: the
// driver table, the open track count and the shared tree area
// (track_setup.h), the chosen wave device, the DirectSound driver's state and
// the chosen sound service. Opens, closes and the frame cycle run on one
// thread; only the DirectSound driver's timer thread comes in beside it, kept
// apart by DirectSoundState::Busy.
#pragma once

#include "sound/sound_driver.h"
#include "sound/track_setup.h"

struct WaveDeviceOps;
struct LoopingSoundOps;

// The wave device later opens use; null until first asked for.
extern const WaveDeviceOps* SelectedWaveDevice;

// The DirectSound driver's process-wide state (direct_sound_driver.cpp).
struct DirectSoundState {
    const LoopingSoundOps* Service;  // the loaded sound service; null until QuorbUseDirectSound
    void* Object;                    // the one sound object, null when none
    bool CreatedHere;                // the driver created Object and may release it
    void* Window;                    // for the cooperative level, null when none named
    bool PrimaryPending;             // the primary buffer's format is still to be set
    void* PrimaryBuffer;             // kept for the rest of the process once made
    int32_t BufferCount;             // secondary buffers that exist
    int32_t Busy;                    // nonzero while a pass or a call into the service runs
    uint32_t NextService;            // ms before which a pass does nothing, 0 = never run
    SoundTrack* Tracks;              // tracks opened by this driver, newest first
    uintptr_t Timer;                 // the periodic timer running the passes
};
extern DirectSoundState DirectSound;
// The looping sound service later uses take; null until first asked for.
extern const LoopingSoundOps* SelectedLoopingSound;
