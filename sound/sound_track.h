// The sound track record: a ring of PCM that the decoder fills frame by frame
// and the installed sound driver empties towards the device, plus the
// counters the frame clock reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "quorb/quorb.h"

struct WaveBlockHeader;
struct WaveDevice;

// Private fields of the wave output driver inside a track.
struct WaveTrackData {
    uint32_t PlayedBytes;       // bytes of all finished spans
    WaveBlockHeader* Header0;   // the two block headers, each followed by its data
    WaveBlockHeader* Header1;
    uint32_t SpanStart;         // ms the current span started, 0 = none since open/reset
    uint32_t SpanTime;          // ms the current span lasts
    uint32_t SpanBytes;         // bytes handed over in the current span
    uint32_t OpenFlagsCopy;     // the handle's OpenFlags, the device's instance value
};

// Private fields of the DirectSound driver inside a track.
struct DirectSoundTrackData {
    void* SoundBuffer;          // the looping secondary buffer, null when released
    uint32_t WriteOffset;       // where the next data goes in the buffer
    uint32_t Stopped;           // not playing, holding nothing to keep
    uint32_t TotalWritten;      // sound bytes copied in since open or reset (no silence)
    uint32_t FreeBytes;         // played and not refilled
    uint32_t LastPlay;          // play cursor seen by the previous pass
    uint32_t DataEnd;           // where the sound ends before a silence pad; all ones: none
    uint32_t PadEnd;            // where that pad ends
    uint32_t LastRawPosition;   // the last raw position Position saw change
    uint32_t LastRawTime;       // and the millisecond time it was seen
    uint32_t LastReported;      // the highest position Position has returned
    uint32_t CapsFlags;         // creation flags of the buffer
};

// Room for whichever driver is installed; each keeps its own fields here.
union SoundDriverData {
    WaveTrackData Wave;
    DirectSoundTrackData Direct;
    uint32_t Words[16];
};

struct SoundTrack {
    uint8_t* BufferStart;
    uint8_t* BufferEnd;
    uint8_t* ReadPtr;
    uint8_t* WritePtr;
    uint32_t Buffered;          // change only through the Buffered helpers below
    uint32_t BytesPerSecond;
    uint32_t BufferSize;
    uint32_t FrameBytesX1024;
    uint32_t ExpectedX1024;
    uint32_t ExpectedBase;
    uint32_t LateX1024;
    uint32_t WrittenTotal;
    uint32_t SilenceCount;
    uint32_t PrefillSize;
    SoundTrack* Next;           // the installed driver's list of open tracks
    WaveDevice* WaveHandle;     // the driver word: the wave output driver's device
    uint32_t BlockSize;
    uint32_t SampleRate;
    uint32_t NoData;
    uint32_t Is16Bit;
    uint32_t IsStereo;
    uint32_t Starved;
    uint32_t StarvedSeen;
    SoundDriverData Driver;
};

// The DirectSound driver refills rings from a timer thread while the
// playing thread feeds them, so every change of Buffered is one indivisible
// update (the compiler's atomic operations: the WebAssembly build's C++
// library has no std::atomic_ref).
inline uint32_t LoadBuffered(const SoundTrack* track) {
    return __atomic_load_n(&track->Buffered, __ATOMIC_SEQ_CST);
}
inline void AddBuffered(SoundTrack* track, uint32_t count) {
    __atomic_fetch_add(&track->Buffered, count, __ATOMIC_SEQ_CST);
}
inline void SubtractBuffered(SoundTrack* track, uint32_t count) {
    __atomic_fetch_sub(&track->Buffered, count, __ATOMIC_SEQ_CST);
}
// Returns what the ring held before.
inline uint32_t ExchangeBuffered(SoundTrack* track, uint32_t count) {
    return __atomic_exchange_n(&track->Buffered, count, __ATOMIC_SEQ_CST);
}

// The silence byte of a track's sample format.
inline uint8_t SilenceByte(const SoundTrack* track) { return track->Is16Bit ? 0x00 : 0x80; }

// Bytes in one sample frame of the track's format: 1, 2 or 4.
inline uint32_t SampleFrameBytes(const SoundTrack* track) {
    return (track->Is16Bit ? 2u : 1u) * (track->IsStereo ? 2u : 1u);
}

// The expected and the late position of the sound clock, in bytes.
inline uint32_t ExpectedPosition(const SoundTrack* track) {
    return track->ExpectedBase + (track->ExpectedX1024 >> 10);
}
inline uint32_t LatePosition(const SoundTrack* track) {
    return track->ExpectedBase + (track->LateX1024 >> 10);
}
