// Shared pieces of the sound tests: a test clock, the virtual wave device
// selected for every test, and hand-filled handles with sound tracks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "quorb/quorb.h"
#include "sound/sound_track.h"
#include "devices/virtual_wave_device.h"

// The clock every test runs on. It stands still unless a test moves it,
// except that a caller spinning on it (many reads in a row with no move in
// between, as a device probe does) sees it advance by 1 ms every
// kReadsPerIdleMillisecond reads, like real time passing during a busy wait.
struct TestClock {
    static constexpr uint32_t kReadsPerIdleMillisecond = 64;
    static uint32_t Now;
    static uint32_t Read();
    static void Set(uint32_t now);
    static void Advance(uint32_t milliseconds);
};

// Every sound test: the test clock at a nonzero time, the virtual device,
// no debug lines captured unless asked.
class SoundTest : public ::testing::Test {
public:
    // Debug lines written while the test ran (with debugging switched on).
    static std::vector<std::string>& DebugLines();

protected:
    void SetUp() override;
    void TearDown() override;
    void CaptureDebugLines();
};

// A track asked for when a handle is made.
struct TrackRequest {
    int Index;
    uint32_t RateWord;
    uint32_t AudioSize;
};

constexpr uint32_t kRate11025Stereo8 = 11025 | QUORB_RATE_PRESENT | QUORB_RATE_STEREO;
constexpr uint32_t kRate22050Mono16 = 22050 | QUORB_RATE_PRESENT | QUORB_RATE_16BIT;

// A zeroed Quorb record as the open leaves it before the sound tracks: no
// master track, clock not started, the given frame period; then the tracks
// set up through OpenSoundTracks.
Quorb* MakeHandle(uint32_t frameTime, std::initializer_list<TrackRequest> tracks = {},
                  uint32_t openFlags = 0);
// Closes the tracks the way QuorbClose does and frees the record.
void FreeHandle(Quorb* handle);

// The frame records a test feeds: one plain PCM chunk per track and frame
// (length word then the bytes), the chunk pointers set in the handle.
struct PcmFrame {
    std::vector<uint8_t> Chunks[QUORB_TRACKS];
};
// Points the handle's AudioChunk entries at the chunks of frame (null where
// a track has none).
void UseFrame(Quorb* handle, PcmFrame& frame);
// count bytes of a rising pattern that starts at seed.
std::vector<uint8_t> Pattern(uint32_t count, uint8_t seed);
// A plain PCM chunk: its length word, then the bytes.
std::vector<uint8_t> PcmChunk(const std::vector<uint8_t>& pcm);

SoundTrack* Track(Quorb* handle, int index);

// Writes bytes into the track's ring the way the feed loop does (no clock
// fields touched).
void PutInRing(SoundTrack* track, const std::vector<uint8_t>& bytes);

// The next bytes of a 440 Hz tone at 11025 Hz, 8-bit stereo, from phase on.
std::vector<uint8_t> Tone(uint32_t bytes, uint32_t& phase);
// Plays two seconds of the tone through the installed driver by the real
// clock: the lead, then a frame's share whenever the position shows the
// sound has moved on by a frame, until the position reaches what was
// written (30 s at most, a guard against a device that never plays). The
// position must never go back. Sets written to the bytes put in the ring.
void PlayTwoSecondsOfTone(SoundTrack* track, uint32_t* written);
