// Setting tracks up at open, the rewind to frame 0, and closing them with
// the shared tree area.
#include "platform/aligned_memory.h"
#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "sound_test_support.h"

namespace {

class TrackSetupTest : public SoundTest {};

// One row of the format table: the first three fields go into MakeHandle, the others are what the
// opened track must then hold.
struct TrackNumbers {
    uint32_t RateWord;
    // Counted in hundredths of a millisecond, so 6666 is 66.66 ms; zero means unpaced.
    uint32_t FrameTime;
    uint32_t AudioSize;
    uint32_t BytesPerSecond;
    // Bytes played during one frame, times 1024 to keep the fraction, cut to a whole number: 22050
    // × 1024 × 6666 / 100000 gives 1505129.
    uint32_t FrameBytesX1024;
    // Half a second of sound in the same scale, BytesPerSecond × 512: 22050 × 512 = 11289600.
    uint32_t LateX1024;
    // The paced rows agree with one second plus two frame shares, rounded up to pages of 4096:
    // 22050 + 2 × 1469 = 24988 needs seven pages, 28672.
    uint32_t BufferSize;
    // The lead is AudioSize cut to a multiple of four and held to the ring: 44103 becomes 44100,
    // while 23522 against a ring of 16384 becomes 16384.
    uint32_t PrefillSize;
};

TEST_F(TrackSetupTest, ClockAndRingNumbersFollowTheFormat) {
    const TrackNumbers cases[] = {
        {kRate11025Stereo8, 6666, 23520, 22050, 1505129, 11289600, 28672, 23520},
        {kRate22050Mono16, 4000, 44103, 44100, 1806336, 22579200, 49152, 44100},
        {44100 | QUORB_RATE_PRESENT | QUORB_RATE_16BIT | QUORB_RATE_STEREO, 6666, 0, 176400,
         12041035, 90316800, 200704, 0},
        // Unpaced: no frame share, the ring is one second in whole pages, at
        // least 8192; a lead larger than the ring is held to the ring.
        {8000 | QUORB_RATE_PRESENT, 0, 9001, 8000, 0, 4096000, 8192, 8192},
        {11025 | QUORB_RATE_PRESENT | QUORB_RATE_COMPRESSED, 6666, 23522, 11025, 752564, 5644800,
         16384, 16384},
    };
    for (const TrackNumbers& c : cases) {
        Quorb* handle = MakeHandle(c.FrameTime, {{0, c.RateWord, c.AudioSize}});
        SoundTrack* track = Track(handle, 0);
        ASSERT_NE(track, nullptr) << std::hex << c.RateWord;
        EXPECT_EQ(track->BytesPerSecond, c.BytesPerSecond);
        EXPECT_EQ(track->FrameBytesX1024, c.FrameBytesX1024);
        EXPECT_EQ(track->LateX1024, c.LateX1024);
        EXPECT_EQ(track->BufferSize, c.BufferSize);
        EXPECT_EQ(track->PrefillSize, c.PrefillSize);
        EXPECT_EQ(track->SampleRate, c.RateWord & QUORB_RATE_MASK);
        EXPECT_EQ(track->BufferEnd - track->BufferStart, c.BufferSize);
        EXPECT_EQ(track->ReadPtr, track->BufferStart);
        EXPECT_EQ(track->WritePtr, track->BufferStart);
        // Joining the fields with OR gives zero only if every one of them is zero.
        EXPECT_EQ(track->ExpectedX1024 | track->ExpectedBase | track->WrittenTotal | track->Buffered, 0u);
        FreeHandle(handle);
    }
}

TEST_F(TrackSetupTest, LowestOpenedTrackBecomesMasterAndMissingRatesAreLeftOut) {
    Quorb* handle = MakeHandle(6666, {{0, 11025 | QUORB_RATE_STEREO, 1000},  // bit 30 missing
                                      {2, kRate11025Stereo8, 23520},
                                      {3, QUORB_RATE_PRESENT, 0},  // rate 0
                                      {5, kRate22050Mono16, 0}},
                               0x400);
    EXPECT_EQ(Track(handle, 0), nullptr);
    EXPECT_NE(Track(handle, 2), nullptr);
    EXPECT_EQ(Track(handle, 3), nullptr);
    EXPECT_NE(Track(handle, 5), nullptr);
    EXPECT_EQ(handle->MasterTrack, 2);
    // Of the four requests only tracks 2 and 5 opened, and they show as bits 15 and 18; the
    // caller's 0x400 is kept.
    EXPECT_EQ(handle->OpenFlags, 0x400u | (1u << 15) | (1u << 18));
    EXPECT_EQ(OpenTrackCount, 2);
    EXPECT_NE(AudioScratch, nullptr);
    // Two records, one shared tree area and two rings. Track 5 needs 44100 + 2 × 2939 = 49978
    // bytes, thirteen pages or 53248. The driver's blocks are not part of this count.
    EXPECT_EQ(handle->MemoryInUse, sizeof(Quorb) + 2 * sizeof(SoundTrack) + 8192 + 28672 + 53248);
    FreeHandle(handle);
    EXPECT_EQ(AudioScratch, nullptr);
}

struct AllocationCase {
    int32_t Skip;              // allocations that succeed before the failing one
    uint32_t MemoryLeft;       // MemoryInUse beyond the record afterwards
};

TEST_F(TrackSetupTest, AllocationFailuresLeaveTheTrackOut) {
    const AllocationCase cases[] = {
        {0, sizeof(SoundTrack)},  // the record: its count stays, as with every failed allocation
        {1, 8192},                // the tree area
        {2, 8192 + 28672},        // the ring
        {3, 8192},                // the driver's blocks: the ring is given back
    };
    for (const AllocationCase& c : cases) {
        // The count covers what OpenSoundTracks allocates; the plain new in MakeHandle is outside
        // it, so a Skip of 0 hits the track record.
        FailAllocationAfter(c.Skip);
        Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
        FailAllocationAfter(-1);
        EXPECT_EQ(Track(handle, 0), nullptr) << c.Skip;
        EXPECT_EQ(handle->MasterTrack, -1);
        EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_TRACK_MASK, 0u);
        EXPECT_EQ(OpenTrackCount, 0);
        // With a Skip of 2, the tree area really exists, while the ring's 28672 bytes were counted
        // although that allocation failed.
        EXPECT_EQ(handle->MemoryInUse - sizeof(Quorb), c.MemoryLeft) << c.Skip;
        FreeHandle(handle);
        EXPECT_EQ(AudioScratch, nullptr);
    }
}

TEST_F(TrackSetupTest, RingStartsAsSilence) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 0}, {1, kRate22050Mono16, 0}});
    for (int index : {0, 1}) {
        SoundTrack* track = Track(handle, index);
        // 8-bit samples are unsigned with their midpoint at 0x80; 16-bit samples are signed, so
        // their silence is zero bytes.
        uint8_t silence = index == 0 ? 0x80 : 0x00;
        for (uint8_t* p = track->BufferStart; p < track->BufferEnd; ++p) ASSERT_EQ(*p, silence);
    }
    FreeHandle(handle);
}

// Puts a track in the state of one in mid-play, with every clock field nonzero so that a rewind,
// or its absence, shows in each.
void GiveClockState(SoundTrack* track) {
    track->ExpectedBase = 5000;
    track->ExpectedX1024 = 300 * 1024;
    // The late limit runs half a second ahead of ExpectedX1024: at 22050 bytes a second, 307200 +
    // 11289600 = 11596800.
    track->LateX1024 = 300 * 1024 + track->BytesPerSecond * 512;
    track->WrittenTotal = 9000;
    PutInRing(track, std::vector<uint8_t>(4000, 1));
}

TEST_F(TrackSetupTest, RewindRestartsEveryTrackOfTheOnlyHandleWithSound) {
    Quorb* handle = MakeHandle(6666, {{1, kRate11025Stereo8, 23520}, {4, kRate11025Stereo8, 0}});
    for (int index : {1, 4}) GiveClockState(Track(handle, index));
    RewindSoundTracks(handle);
    for (int index : {1, 4}) {
        SoundTrack* track = Track(handle, index);
        EXPECT_EQ(track->Buffered, 0u);
        EXPECT_EQ(track->ReadPtr, track->WritePtr);
        // The rewind takes the expected part out of the limit and leaves the half second of
        // allowance.
        EXPECT_EQ(track->LateX1024, track->BytesPerSecond * 512);
        EXPECT_EQ(track->ExpectedBase, 0u);
        EXPECT_EQ(track->ExpectedX1024, 0u);
        EXPECT_EQ(track->WrittenTotal, 0u);
    }
    // Each track has a device of its own, and each must be reset exactly once so that no queued
    // sound plays on after the rewind.
    for (VirtualWaveRecord* device : VirtualWaveHistory()) EXPECT_EQ(device->Resets, 1u);
    FreeHandle(handle);
}

TEST_F(TrackSetupTest, RewindBeforeAnySoundWasWrittenChangesNothing) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    GiveClockState(track);
    // WrittenTotal alone decides here: the ring holds 4000 bytes and the other fields are set, yet
    // the rewind must leave them as they are.
    track->WrittenTotal = 0;
    RewindSoundTracks(handle);
    EXPECT_EQ(track->ExpectedBase, 5000u);
    EXPECT_EQ(track->Buffered, 4000u);
    EXPECT_EQ(LastVirtualWave()->Resets, 0u);
    FreeHandle(handle);
}

TEST_F(TrackSetupTest, TwoHandlesShareTheTreeAreaAndNeitherRewindsTheOther) {
    Quorb* first = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    uint8_t* scratch = AudioScratch;
    Quorb* second = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    EXPECT_EQ(AudioScratch, scratch);
    EXPECT_EQ(OpenTrackCount, 2);
    // The area is counted in the handle that set it up.
    EXPECT_EQ(first->MemoryInUse - second->MemoryInUse, 8192u);

    GiveClockState(Track(first, 0));
    GiveClockState(Track(second, 0));
    // While both handles have open tracks, a rewind on either one does nothing, so the values from
    // GiveClockState survive both calls.
    RewindSoundTracks(first);
    RewindSoundTracks(second);
    EXPECT_EQ(Track(first, 0)->ExpectedBase, 5000u);
    EXPECT_EQ(Track(second, 0)->WrittenTotal, 9000u);

    FreeHandle(first);
    EXPECT_EQ(OpenTrackCount, 1);
    EXPECT_EQ(AudioScratch, scratch);
    // With the other handle gone, this one owns all the sound and rewinds.
    RewindSoundTracks(second);
    EXPECT_EQ(Track(second, 0)->WrittenTotal, 0u);
    FreeHandle(second);
    EXPECT_EQ(AudioScratch, nullptr);
}

TEST_F(TrackSetupTest, ClosingAHandleWithoutSoundFreesAnOrphanedTreeArea) {
    // A track that failed after the tree area was made leaves it behind.
    SetVirtualWaveBehaviour({kWaveErrorAllocated, false});
    // The device refuses to open after the tree area has been allocated, so the area remains with
    // no open track to own it.
    Quorb* failed = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SetVirtualWaveBehaviour({});
    Quorb* silent = MakeHandle(6666);
    EXPECT_NE(AudioScratch, nullptr);
    EXPECT_EQ(OpenTrackCount, 0);
    // The release depends on the global track count being zero, not on this handle ever having had
    // a track.
    CloseSoundTracks(silent);
    EXPECT_EQ(AudioScratch, nullptr);
    EXPECT_EQ(silent->MasterTrack, -1);
    // FreeHandle runs CloseSoundTracks a second time on this handle, so closing has to tolerate a
    // handle that is already closed.
    FreeHandle(silent);
    FreeHandle(failed);
}

}  // namespace
