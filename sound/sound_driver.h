// The one process-wide table of sound driver operations. The decoder never
// talks to a device: it writes rings and calls this table. The table is
// filled once, by the first installer, and never emptied.
#pragma once

#include <cstdint>

struct SoundTrack;

struct SoundDriver {
    uint8_t (*OpenTrack)(SoundTrack* track, uint32_t openFlags);    // 1 opened, 0 failed
    void (*StopTrack)(SoundTrack* track);
    uint8_t (*StartTrack)(SoundTrack* track);                       // 1 running, 0 failed
    // volume 0..0xFFFF (larger is 0xFFFF); pan 0 left, 0x8000 centre, 0x10000 right.
    uint32_t (*SetVolume)(SoundTrack* track, uint32_t volume, uint32_t pan);
    uint32_t (*Position)(SoundTrack* track);  // bytes played since open or reset
    void (*ResetTrack)(SoundTrack* track);
    void (*CloseTrack)(SoundTrack* track);
    void (*Service)();
};

extern SoundDriver InstalledSoundDriver;

// Fills the empty table with the given driver; 0 when a driver is already in.
uint8_t InstallSoundDriver(const SoundDriver& driver);

// Runs Service whether or not any track is open.
void ServiceInstalledDriver();

// Takes n bytes out of the ring [start, end) from read on into destination;
// returns the new read position.
uint8_t* CopyFromRing(uint8_t* destination, uint8_t* read, uint8_t* start, uint8_t* end,
                      uint32_t n);
// Writes count silence bytes into the ring from write on, wrapping at end;
// returns the new write position.
uint8_t* FillRingWithSilence(uint8_t* write, uint8_t* start, uint8_t* end, uint32_t count,
                             uint8_t silence);
