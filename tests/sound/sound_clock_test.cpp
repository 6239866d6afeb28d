// The sound clock on the virtual device: release, skip, rebase, the feed
// loop's cut and silence top-up.
#include <algorithm>

#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "sound_test_support.h"

namespace {

constexpr uint32_t kPeriod = 6666;  // 15 frames a second

// A handle with one 11025 Hz 8-bit stereo track (22050 bytes a second) at
// 15 frames a second, whose frame 0 brings a lead of 23520 bytes and every
// later frame about one frame's share.
class SoundClockTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        handle = MakeHandle(kPeriod, {{0, kRate11025Stereo8, 23520}});
        ASSERT_NE(handle, nullptr);
        master = Track(handle, 0);
        ASSERT_NE(master, nullptr);
    }
    void TearDown() override {
        FreeHandle(handle);
        SoundTest::TearDown();
    }
    // Decodes one frame whose chunk for track 0 has count bytes (none for 0).
    uint8_t DecodeWithChunk(uint32_t count) {
        PcmFrame frame;
        if (count) frame.Chunks[0] = PcmChunk(Pattern(count, static_cast<uint8_t>(count)));
        UseFrame(handle, frame);
        uint8_t late = QuorbDecodeFrame(handle);
        UseFrame(handle, empty);
        return late;
    }
    // Polls until the frame is released, moving the clock 1 ms per poll;
    // returns the ms it took.
    uint32_t WaitForRelease(uint32_t limit = 5000) {
        for (uint32_t waited = 0; waited < limit; ++waited) {
            if (QuorbMustWait(handle) == 0) return waited;
            TestClock::Advance(1);
        }
        return limit;
    }
    Quorb* handle = nullptr;
    SoundTrack* master = nullptr;
    PcmFrame empty;
};

TEST_F(SoundClockTest, FirstFeedWritesTheLeadAndAdvancesTheClockOneFrame) {
    EXPECT_EQ(DecodeWithChunk(23520), 0);
    EXPECT_EQ(master->WrittenTotal, 23520u);
    EXPECT_EQ(master->ExpectedX1024, 1505129u);
    EXPECT_EQ(master->LateX1024, 11289600u + 1505129);
    EXPECT_EQ(master->ExpectedBase, 0u);
    EXPECT_EQ(handle->SyncPending, 1u);
    // The position query of the skip decision and the service after it
    // handed both blocks over.
    EXPECT_EQ(master->Buffered, 23520u - 2 * 8192);
    EXPECT_EQ(master->NoData, 0u);
}

TEST_F(SoundClockTest, FrameIsReleasedWhenAtMostEightBytesOfItsSoundRemain) {
    DecodeWithChunk(23520);
    uint32_t start = master->Driver.Wave.SpanStart;
    // Expected position 1469: released once the device has played 1461.
    TestClock::Set(start + 66);  // 16384 × 66 / 743 = 1455
    EXPECT_EQ(QuorbMustWait(handle), 1);
    EXPECT_EQ(handle->SyncPending, 1u);
    TestClock::Set(start + 67);  // 1477
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(handle->SyncPending, 0u);
    EXPECT_EQ(QuorbMustWait(handle), 0);
}

TEST_F(SoundClockTest, FramesFollowTheSoundWithoutDrift) {
    DecodeWithChunk(23520);
    WaitForRelease();
    uint32_t first = TestClock::Now;
    for (int frame = 1; frame < 150; ++frame) {
        DecodeWithChunk(frame % 3 == 0 ? 1472 : 1468);
        WaitForRelease();
    }
    // 149 further frames of 66.66 ms each.
    uint32_t elapsed = TestClock::Now - first;
    EXPECT_NEAR(elapsed, 149 * 66.66, 2);
    EXPECT_EQ(handle->FramesDecoded, 150u);
}

TEST_F(SoundClockTest, FrameHalfASecondLateIsSkippedButNotWithNeverSkip) {
    for (uint32_t flags : {0u, static_cast<uint32_t>(QUORB_OPEN_NEVER_SKIP)}) {
        handle->OpenFlags = (handle->OpenFlags & QUORB_OPEN_TRACK_MASK) | flags;
        DecodeWithChunk(23520);
        WaitForRelease();
        // The late position for frame 1 is (11289600 + 2 × 1505129) / 1024 = 13964.
        TestClock::Advance(500);
        QuorbServiceSound();  // the third block extends the span to all 23520 bytes
        TestClock::Set(master->Driver.Wave.SpanStart + 700);  // 15444 played
        EXPECT_EQ(DecodeWithChunk(1470), 1) << flags;
        // The late flag releases the frame at once.
        EXPECT_EQ(handle->SyncPending, 0u);
        EXPECT_EQ(QuorbMustWait(handle), 0);
        // Back to the start for the next round.
        RewindSoundTracks(handle);
        handle->SyncPending = 0;
    }
}

TEST_F(SoundClockTest, FrameWhoseFirstTrackHasNoChunkFeedsNothingAndIsNeverLate) {
    FreeHandle(handle);
    handle = MakeHandle(kPeriod, {{0, kRate11025Stereo8, 23520}, {3, kRate11025Stereo8, 23520}});
    master = Track(handle, 0);
    SoundTrack* second = Track(handle, 3);
    PcmFrame frame;
    frame.Chunks[0] = PcmChunk(Pattern(23520, 0));
    frame.Chunks[3] = PcmChunk(Pattern(23520, 0));
    UseFrame(handle, frame);
    QuorbDecodeFrame(handle);
    // Let the sound play well past where the next frame would count as late.
    for (int i = 0; i < 10; ++i) {
        TestClock::Advance(100);
        QuorbServiceSound();
    }
    ASSERT_GE(InstalledSoundDriver.Position(master), 14000u);

    frame.Chunks[0].clear();  // only the later track has sound in this frame
    frame.Chunks[3] = PcmChunk(Pattern(1470, 0));
    UseFrame(handle, frame);
    EXPECT_EQ(QuorbDecodeFrame(handle), 0);
    EXPECT_EQ(master->NoData, 1u);
    EXPECT_EQ(master->WrittenTotal, 23520u);
    EXPECT_EQ(second->WrittenTotal, 23520u);

    frame.Chunks[0] = PcmChunk(Pattern(1470, 0));
    UseFrame(handle, frame);
    QuorbDecodeFrame(handle);
    EXPECT_EQ(master->NoData, 0u);
    EXPECT_EQ(second->WrittenTotal, 23520u + 1470);
    UseFrame(handle, empty);
}

TEST_F(SoundClockTest, ClockFollowsTheWrittenSoundOnceTheSoundEnds) {
    DecodeWithChunk(23520);
    WaitForRelease();
    // The file's sound has ended: frames keep coming without chunks.
    uint32_t releasedAt = 0;
    for (int frame = 1; frame < 40; ++frame) {
        DecodeWithChunk(0);
        EXPECT_LE(ExpectedPosition(master), master->WrittenTotal) << frame;
        releasedAt = WaitForRelease();
    }
    EXPECT_EQ(master->ExpectedBase, 23520u);
    EXPECT_EQ(master->ExpectedX1024, 0u);
    // Once the written sound has played, frames are not held back at all.
    TestClock::Advance(2000);
    DecodeWithChunk(0);
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(releasedAt, 0u);
}

TEST_F(SoundClockTest, StalledDeviceHoldsFramesUntilItPlaysAgain) {
    DecodeWithChunk(23520);
    WaitForRelease();
    SetVirtualWaveStalled(LastVirtualWave(), true);
    for (int frame = 1; frame < 30; ++frame) DecodeWithChunk(1470);
    // Blocks no longer finish: the position stops once the handed spans are over.
    TestClock::Advance(3000);
    EXPECT_EQ(QuorbMustWait(handle), 1);
    EXPECT_LE(ExpectedPosition(master), master->WrittenTotal);
    // The ring never takes more than it holds.
    EXPECT_LE(master->Buffered, master->BufferSize);

    SetVirtualWaveStalled(LastVirtualWave(), false);
    EXPECT_LT(WaitForRelease(), 5000u);
}

TEST_F(SoundClockTest, ChunkLargerThanTheFreeSpaceIsCut) {
    DecodeWithChunk(23520);   // 23520 of 28672; two blocks handed to the device
    EXPECT_EQ(master->Buffered, 7136u);
    DecodeWithChunk(25000);   // only 21536 fit
    EXPECT_EQ(master->Buffered, master->BufferSize);
    EXPECT_EQ(master->WrittenTotal, 23520u + (28672 - 7136));
    EXPECT_EQ(master->WritePtr, master->ReadPtr);
}

TEST_F(SoundClockTest, ChunkOfPartSampleFramesWritesWholeFramesOnly) {
    FreeHandle(handle);
    const uint32_t rate16Stereo = 11025 | QUORB_RATE_PRESENT | QUORB_RATE_16BIT | QUORB_RATE_STEREO;
    handle = MakeHandle(kPeriod, {{0, rate16Stereo, 0}});
    master = Track(handle, 0);
    master->ReadPtr = master->WritePtr = master->BufferEnd - 8;
    DecodeWithChunk(4 * 3 + 3);  // three sample frames and three stray bytes
    EXPECT_EQ(master->WrittenTotal, 12u);
    EXPECT_EQ(master->WritePtr, master->BufferStart + 4);
    EXPECT_EQ((master->WritePtr - master->BufferStart) % 4, 0);
}

TEST_F(SoundClockTest, DamagedDecodedSizeNearTheTopIsCutToTheRing) {
    FreeHandle(handle);
    handle = MakeHandle(kPeriod, {{0, kRate11025Stereo8 | QUORB_RATE_COMPRESSED, 23520}});
    master = Track(handle, 0);
    PutInRing(master, std::vector<uint8_t>(20000, 1));
    // Length 12, decoded size 0xFFFFFFF0, a bit stream that says "no data".
    std::vector<uint8_t> chunk = {12, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    handle->AudioChunk[0] = chunk.data();
    QuorbDecodeFrame(handle);
    handle->AudioChunk[0] = nullptr;
    // The service before the feed handed one block on: 11808 stayed.
    EXPECT_EQ(master->WrittenTotal, master->BufferSize - (20000 - 8192));
    EXPECT_GE(master->WritePtr, master->BufferStart);
    EXPECT_LT(master->WritePtr, master->BufferEnd);
    EXPECT_LE(master->Buffered, master->BufferSize);
}

TEST_F(SoundClockTest, ChunkLargerThanTheWholeRingFillsItOnce) {
    DecodeWithChunk(40000);
    // The ring took 28672 bytes; the service handed two blocks of them on.
    EXPECT_EQ(master->WrittenTotal, 28672u);
    EXPECT_EQ(master->Buffered, 28672u - 2 * 8192);
    const std::vector<uint8_t>& received = LastVirtualWave()->Received;
    std::vector<uint8_t> expected = Pattern(2 * 8192, 40000 & 0xFF);
    ASSERT_EQ(received.size(), 4u + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + 4));
}

TEST_F(SoundClockTest, SilenceTopsUpTheFirstChunkAfterTheDeviceRanDry) {
    DecodeWithChunk(23520);
    DecodeWithChunk(1470);  // answers the open's dry device: flags clear
    for (int i = 0; i < 10; ++i) {
        TestClock::Advance(400);
        QuorbServiceSound();
    }
    ASSERT_EQ(master->Buffered, 0u);
    ASSERT_EQ(master->Starved, 1u);
    DecodeWithChunk(1470);
    EXPECT_EQ(master->SilenceCount, 1u);
    EXPECT_EQ(master->StarvedSeen, 1u);
    // Topped up to a full lead, and the clock waits for the silence too.
    EXPECT_EQ(master->WrittenTotal, 23520u + 1470 + 23520);
    EXPECT_EQ(master->ExpectedBase, 23520u - 1470);
    // The next feed clears the flags and adds no silence.
    DecodeWithChunk(1470);
    EXPECT_EQ(master->SilenceCount, 1u);
    EXPECT_EQ(master->Starved | master->StarvedSeen, 0u);
    EXPECT_EQ(master->WrittenTotal, 23520u + 1470 + 23520 + 1470);

    // The device gets the silence, then the chunk.
    for (int i = 0; i < 10; ++i) {
        TestClock::Advance(400);
        QuorbServiceSound();
    }
    const std::vector<uint8_t>& received = LastVirtualWave()->Received;
    ASSERT_EQ(received.size(), 4u + master->WrittenTotal);
    std::vector<uint8_t> expected(22050, 0x80);
    std::vector<uint8_t> chunk = Pattern(1470, 1470 & 0xFF);
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.end() - 1470 - expected.size()));
}

TEST_F(SoundClockTest, StarvedBeforeAnySoundWasWrittenAddsNoSilence) {
    QuorbServiceSound();
    ASSERT_EQ(master->Starved, 1u);  // both blocks free right after the open
    DecodeWithChunk(1470);
    EXPECT_EQ(master->SilenceCount, 0u);
    EXPECT_EQ(master->WrittenTotal, 1470u);
}

TEST_F(SoundClockTest, FixedPointBytesMoveIntoTheBase) {
    master->ExpectedX1024 = 262000000;
    master->LateX1024 = 262000000 + 11289600;
    master->WrittenTotal = 300000;
    uint32_t expectedBefore = (262000000 + 1505129) >> 10;
    DecodeWithChunk(0);
    EXPECT_EQ(master->ExpectedBase, 256000u);
    EXPECT_EQ(master->ExpectedX1024, 262000000u + 1505129 - 262144000);
    EXPECT_EQ(master->LateX1024, 262000000u + 11289600 + 1505129 - 262144000);
    EXPECT_EQ(ExpectedPosition(master), expectedBefore);
}

TEST_F(SoundClockTest, PeriodZeroNeverSkipsAndNeverWaits) {
    FreeHandle(handle);
    handle = MakeHandle(0, {{0, kRate11025Stereo8, 23520}});
    master = Track(handle, 0);
    DecodeWithChunk(23520);
    TestClock::Advance(5000);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(DecodeWithChunk(1470), 0);
        EXPECT_EQ(QuorbMustWait(handle), 0);
    }
    EXPECT_EQ(handle->SyncPending, 0u);
}

}  // namespace
