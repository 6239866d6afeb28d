// Switching sound off and on: pause, focus loss, resume with a lead.
#include <algorithm>

#include "sound/sound_driver.h"
#include "sound_test_support.h"

namespace {

// Drives the sound switch of a two-track handle on the virtual device and checks what pausing
// discards and what resuming rebuilds. A typical test plays paced frames, which leave the handle
// at its last frame number, then switches off and on and compares ring, counters and device
// records. Switching off notes the frame and closes the devices; switching on opens new ones and,
// past frame 0, writes one lead and rebases the clock. Values that the switch changes must
// therefore be read before it.
class SoundSwitchTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        // The tracks sit at indexes 0 and 2, so the gap at 1 has to be passed over. Their formats
        // differ in sample size, which gives them different silence bytes.
        handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}, {2, kRate22050Mono16, 8000}});
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(OpenDevices(), 2);
    }
    void TearDown() override {
        FreeHandle(handle);
        SoundTest::TearDown();
    }
    // The history keeps records of closed devices too, so its size counts devices ever opened
    // since the last clear, while this counts those still open.
    static int OpenDevices() {
        return static_cast<int>(std::count_if(VirtualWaveHistory().begin(), VirtualWaveHistory().end(),
                                              [](const VirtualWaveRecord* r) { return r->Open; }));
    }
    // Plays frames 0 to count - 1 with plain chunks of a rising pattern.
    void PlayFrames(uint32_t count) {
        for (uint32_t frame = 0; frame < count; ++frame) {
            PcmFrame chunks;
            // After the lead, a chunk is exactly one frame's share at 15 frames a second: 22050 /
            // 15 = 1470 bytes here, 44100 / 15 = 2940 for the other track.
            chunks.Chunks[0] = PcmChunk(Pattern(frame == 0 ? 23520 : 1470, static_cast<uint8_t>(frame)));
            chunks.Chunks[2] = PcmChunk(Pattern(frame == 0 ? 8000 : 2940, static_cast<uint8_t>(frame)));
            UseFrame(handle, chunks);
            handle->FrameNumber = frame;
            QuorbDecodeFrame(handle);
            while (QuorbMustWait(handle)) TestClock::Advance(1);
        }
        PcmFrame none;
        UseFrame(handle, none);
    }
    Quorb* handle = nullptr;
};

TEST_F(SoundSwitchTest, SwitchingOffStopsEveryTrackAndDropsItsRing) {
    PlayFrames(5);
    SoundTrack* first = Track(handle, 0);
    uint32_t written = first->WrittenTotal;
    uint32_t buffered = first->Buffered;
    ASSERT_GT(buffered, 0u);
    EXPECT_EQ(QuorbSoundOn(handle, 0), 1);
    EXPECT_EQ(handle->SoundOff, 1u);
    EXPECT_EQ(handle->PauseFrame, 4u);
    EXPECT_EQ(OpenDevices(), 0);
    for (int index : {0, 2}) {
        SoundTrack* track = Track(handle, index);
        EXPECT_EQ(track->Buffered, 0u);
        EXPECT_EQ(track->ReadPtr, track->WritePtr);
    }
    // The dropped bytes are taken back out of the total, which leaves only what the device was
    // given.
    EXPECT_EQ(first->WrittenTotal, written - buffered);

    // Sound off: nothing fed, nothing late, nothing waited for.
    PcmFrame chunks;
    chunks.Chunks[0] = PcmChunk(Pattern(1470, 0));
    UseFrame(handle, chunks);
    handle->FrameNumber = 5;
    // Ten seconds would make the next frame far too late if the sound clock still counted.
    TestClock::Advance(10000);
    EXPECT_EQ(QuorbDecodeFrame(handle), 0);
    EXPECT_EQ(first->WrittenTotal, written - buffered);
    EXPECT_EQ(QuorbMustWait(handle), 0);
    PcmFrame none;
    UseFrame(handle, none);
}

TEST_F(SoundSwitchTest, SecondSwitchOffOnlyServicesAndOneSwitchOnRestoresSound) {
    PlayFrames(3);
    EXPECT_EQ(QuorbSoundOn(handle, 0), 1);
    handle->FrameNumber = 7;
    EXPECT_EQ(QuorbSoundOn(handle, 0), 1);
    EXPECT_EQ(handle->PauseFrame, 2u);  // kept from the first switch
    EXPECT_EQ(QuorbSoundOn(handle, 1), 1);
    EXPECT_EQ(handle->SoundOff, 0u);
    EXPECT_EQ(OpenDevices(), 2);
    EXPECT_EQ(VirtualWaveHistory().size(), 4u);  // one new device per track
    EXPECT_EQ(QuorbSoundOn(handle, 1), 1);       // already on: only services
    EXPECT_EQ(VirtualWaveHistory().size(), 4u);
}

TEST_F(SoundSwitchTest, ResumeAtFrameZeroOnlyRestartsTheDevices) {
    SoundTrack* first = Track(handle, 0);
    // Arbitrary markers: a rebase would overwrite them, so finding them unchanged shows that the
    // clock was left alone.
    first->ExpectedX1024 = 5000;
    first->ExpectedBase = 77;
    EXPECT_EQ(QuorbSoundOn(handle, 0), 1);
    EXPECT_EQ(QuorbSoundOn(handle, -1), 1);
    EXPECT_EQ(first->Buffered, 0u);
    EXPECT_EQ(first->ExpectedX1024, 5000u);
    EXPECT_EQ(first->ExpectedBase, 77u);
    EXPECT_EQ(OpenDevices(), 2);
}

struct ResumeCase {
    int32_t On;
    bool StepWhilePaused;
    bool Silent;  // the re-primed lead is silence, else the last lead written
};

TEST_F(SoundSwitchTest, ResumeReprimesOneLeadOfSoundOrSilence) {
    const ResumeCase cases[] = {
        {1, false, false},   // focus back on the same frame: replay the last lead
        {-1, false, true},   // the player's own pause: a lead of silence
        {1, true, true},     // frames stepped while paused: silence
    };
    for (const ResumeCase& c : cases) {
        FreeHandle(handle);
        // Emptying the history fixes the indexes used below: the new handle's devices become 0 and
        // 1, their restarts 2 and 3.
        ClearVirtualWaveHistory();
        handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}, {2, kRate22050Mono16, 8000}});
        PlayFrames(12);
        SoundTrack* first = Track(handle, 0);
        std::vector<uint8_t> lastLead(first->PrefillSize);
        // The lead ends at the write position and may wrap at the ring's end.
        uint8_t* p = first->WritePtr;
        // Copies backwards from the write position, before the switch drops the ring. With that
        // position 11018 bytes in, a lead of 23520 takes those bytes and the ring's last 12502.
        for (uint32_t i = first->PrefillSize; i-- > 0;) {
            if (p == first->BufferStart) p = first->BufferEnd;
            lastLead[i] = *--p;
        }
        ASSERT_EQ(QuorbSoundOn(handle, 0), 1);
        // Read only after the switch, which has already deducted the dropped bytes.
        uint32_t writtenWhenPaused = first->WrittenTotal;
        if (c.StepWhilePaused) handle->FrameNumber++;
        // The lateness margin, 11289600 / 1024 = 11025 bytes or half a second of this track.
        // Resuming sets the expected part to 0, so the late value must equal the margin alone.
        uint32_t lateMinusExpected = first->LateX1024 - first->ExpectedX1024;
        TestClock::Advance(3000);
        uint32_t position = InstalledSoundDriver.Position(first);

        ASSERT_EQ(QuorbSoundOn(handle, c.On), 1);
        EXPECT_EQ(first->ExpectedBase, position);
        EXPECT_EQ(first->ExpectedX1024, 0u);
        EXPECT_EQ(first->LateX1024, lateMinusExpected);
        EXPECT_EQ(first->WrittenTotal, writtenWhenPaused + first->PrefillSize);
        EXPECT_EQ(first->Starved, 0u);
        // The restarted device, after its probe, plays the start of the lead.
        VirtualWaveRecord* device = VirtualWaveHistory()[2];
        ASSERT_TRUE(device->Open);
        // The first four bytes received are the probe, not sound from the ring.
        std::vector<uint8_t> played(device->Received.begin() + 4, device->Received.end());
        ASSERT_GE(played.size(), 8192u);
        std::vector<uint8_t> expected =
            c.Silent ? std::vector<uint8_t>(played.size(), 0x80)
                     : std::vector<uint8_t>(lastLead.begin(), lastLead.begin() + played.size());
        EXPECT_EQ(played, expected) << c.On << " " << c.StepWhilePaused;
        // What was not handed over waits in the ring: after two blocks of 8192, 23520 - 16384 =
        // 7136 bytes.
        EXPECT_EQ(first->Buffered, first->PrefillSize - played.size());
        // The 16-bit track's lead of silence is zeros.
        if (c.Silent) {
            SoundTrack* second = Track(handle, 2);
            VirtualWaveRecord* device2 = VirtualWaveHistory()[3];
            ASSERT_GE(device2->Received.size(), 4u + second->PrefillSize);
            EXPECT_TRUE(std::all_of(device2->Received.begin() + 4, device2->Received.end(),
                                    [](uint8_t b) { return b == 0; }));
        }
    }
}

TEST_F(SoundSwitchTest, TrackThatCannotRestartLeavesSoundOff) {
    PlayFrames(3);
    ASSERT_EQ(QuorbSoundOn(handle, 0), 1);
    // Makes the reopening fail, so the resume must report 0 and leave sound off with no device
    // open.
    SetVirtualWaveBehaviour({kWaveErrorAllocated, false});
    EXPECT_EQ(QuorbSoundOn(handle, 1), 0);
    EXPECT_EQ(handle->SoundOff, 1u);
    EXPECT_EQ(OpenDevices(), 0);
    // The caller may try again later.
    SetVirtualWaveBehaviour({});
    EXPECT_EQ(QuorbSoundOn(handle, 1), 1);
    EXPECT_EQ(handle->SoundOff, 0u);
    EXPECT_EQ(OpenDevices(), 2);
}

TEST_F(SoundSwitchTest, HandleWithoutSoundAndNullHandle) {
    Quorb* silent = MakeHandle(6666);
    // With no tracks there is nothing to switch: the call succeeds, yet the off flag stays clear.
    EXPECT_EQ(QuorbSoundOn(silent, 0), 1);
    EXPECT_EQ(silent->SoundOff, 0u);
    EXPECT_EQ(QuorbSoundOn(silent, 1), 1);
    EXPECT_EQ(QuorbSoundOn(nullptr, 1), 0);
    FreeHandle(silent);
}

}  // namespace
