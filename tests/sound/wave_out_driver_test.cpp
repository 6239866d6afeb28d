// The wave output driver on the virtual device: block sizes, the probe, the
// spans behind Position, volume and pan, the track list.
#include <algorithm>
#include <cstdlib>

#include "platform/aligned_memory.h"
#include "sound/sound_driver.h"
#include "sound/sound_state.h"
#include "sound/track_setup.h"
#include "sound/wave_device.h"
#include "devices/virtual_wave_device.h"
#include "sound/wave_out_driver.h"
#include "sound_test_support.h"

namespace {

class WaveOutDriverTest : public SoundTest {};

struct BlockCase {
    uint32_t BytesPerSecond;
    uint32_t BlockSize;
};

// A quarter of the byte rate is rounded up to pages of 4096. 16384 / 4 is exactly one page; 16388
// / 4 = 4097 is one byte over and takes two.
TEST_F(WaveOutDriverTest, BlockIsAQuarterSecondInWholePages) {
    const BlockCase cases[] = {
        {22050, 8192}, {44100, 12288}, {176400, 45056}, {16384, 4096}, {16388, 8192},
        {8000, 4096},  {2, 4096},  // a rate too low for a page still gets one
    };
    for (const BlockCase& c : cases) EXPECT_EQ(WaveBlockSize(c.BytesPerSecond), c.BlockSize) << c.BytesPerSecond;
}

TEST_F(WaveOutDriverTest, OpenProbesTheDeviceAndLeavesBothBlocksFree) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}}, 0x60);
    SoundTrack* track = Track(handle, 0);
    ASSERT_NE(track, nullptr);
    // A reference into the track, so later checks see the driver's current values and not a copy
    // from the time of opening.
    const WaveTrackData& wave = track->Driver.Wave;
    EXPECT_EQ(track->BlockSize, 8192u);
    // Both headers and their data in 2 × 8192 + 64 bytes.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(wave.Header1) - reinterpret_cast<uint8_t*>(wave.Header0),
              8192 + 32);
    // The probe went out through the driver's block operations and must be finished by now, or the
    // first Service could not fill both blocks.
    EXPECT_TRUE(WaveBlockIsDone(wave.Header0));
    EXPECT_TRUE(WaveBlockIsDone(wave.Header1));
    // The copy holds the caller's flags without the bit of the opened track; the device receives
    // the same value as its instance.
    EXPECT_EQ(wave.OpenFlagsCopy, 0x60u);

    VirtualWaveRecord* device = LastVirtualWave();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->Open);
    EXPECT_EQ(device->Format.FormatTag, 1);
    EXPECT_EQ(device->Format.Channels, 2);
    EXPECT_EQ(device->Format.SamplesPerSecond, 11025u);
    EXPECT_EQ(device->Format.BitsPerSample, 8);
    // Two channels of one byte each make a sample frame of 2 bytes, and 11025 × 2 gives the 22050
    // bytes a second below.
    EXPECT_EQ(device->Format.BlockAlign, 2);
    EXPECT_EQ(device->Format.AverageBytesPerSecond, 22050u);
    EXPECT_EQ(device->Instance, 0x60u);
    // The probe: four bytes of 8-bit silence.
    EXPECT_EQ(device->BlockLengths, std::vector<uint32_t>{4});
    EXPECT_EQ(device->Received, std::vector<uint8_t>(4, 0x80));

    // Nothing queued: the first Service finds the device dry.
    EXPECT_EQ(track->Starved, 0u);
    InstalledSoundDriver.Service();
    // The probe does not count as sound of the track: Starved is set by a Service that finds the
    // ring empty and no block playing.
    EXPECT_EQ(track->Starved, 1u);
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, SixteenBitProbeIsZeroSilence) {
    Quorb* handle = MakeHandle(6666, {{0, kRate22050Mono16, 0}});
    ASSERT_NE(Track(handle, 0), nullptr);
    EXPECT_EQ(LastVirtualWave()->Format.BitsPerSample, 16);
    // One channel of two bytes gives the same alignment as 8-bit stereo, so only BitsPerSample
    // tells the two formats apart here.
    EXPECT_EQ(LastVirtualWave()->Format.BlockAlign, 2);
    EXPECT_EQ(LastVirtualWave()->Received, std::vector<uint8_t>(4, 0x00));
    FreeHandle(handle);
}

// Position is computed from the clock: the bytes of the span times the elapsed time over SpanTime,
// held at the span's size once that time is over.
TEST_F(WaveOutDriverTest, PositionGrowsOverOneSpanAndStops) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 0u);

    PutInRing(track, Pattern(8192, 1));
    // Taken before Service, which starts the span; the test clock does not move by itself, so both
    // see the same time as long as few reads happen.
    uint32_t start = TestClock::Now;
    InstalledSoundDriver.Service();
    EXPECT_EQ(track->Buffered, 0u);
    EXPECT_EQ(track->Driver.Wave.SpanTime, 371u);  // 8192 bytes at 22050 bytes a second

    // The expected values use the same truncating division: after 100 ms, 8192 × 100 / 371 = 2208.
    // From 371 ms on the position stays at 8192, since nothing more was handed over.
    const struct {
        uint32_t Elapsed;
        uint32_t Position;
    } samples[] = {{0, 0}, {100, 8192 * 100 / 371}, {185, 8192 * 185 / 371}, {370, 8192 * 370 / 371},
                   {371, 8192}, {2000, 8192}};
    for (const auto& sample : samples) {
        // Each sample is set from the same start, so clock reads made by an earlier Position call
        // cannot add up.
        TestClock::Set(start + sample.Elapsed);
        EXPECT_EQ(InstalledSoundDriver.Position(track), sample.Position) << sample.Elapsed;
    }
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, BlocksWrittenBackToBackExtendTheSpanAndAGapStartsANewOne) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    const WaveTrackData& wave = track->Driver.Wave;
    PutInRing(track, Pattern(20000, 7));

    InstalledSoundDriver.Service();  // first block, 8192 bytes
    // The first block lasts 371 ms, so at 100 ms it is still playing and the second one joins its
    // span.
    TestClock::Advance(100);
    InstalledSoundDriver.Service();  // second block while the first plays
    EXPECT_EQ(wave.SpanBytes, 16384u);
    // The time is worked out again from the whole span: 16384 × 1000 / 22050 = 743. Adding two
    // block times of 371 would give 742 and lose a millisecond to rounding.
    EXPECT_EQ(wave.SpanTime, 743u);
    EXPECT_EQ(track->Buffered, 20000u - 16384);
    TestClock::Advance(100);
    // At 200 ms the first block still has 171 ms to play, so there is no free header and the
    // remaining 3616 bytes must wait in the ring.
    InstalledSoundDriver.Service();  // both blocks busy: nothing handed over
    EXPECT_EQ(track->Buffered, 20000u - 16384);

    TestClock::Advance(1000);  // both played out long ago
    InstalledSoundDriver.Service();
    // Since the old span ended before this write, its bytes move into PlayedBytes and a new span
    // starts now. Stretching the old span over the silent gap would make the position run ahead of
    // the sound.
    EXPECT_EQ(wave.PlayedBytes, 16384u);
    EXPECT_EQ(wave.SpanBytes, 20000u - 16384);
    EXPECT_EQ(wave.SpanStart, TestClock::Now);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 16384u);

    // Every byte reached the device in ring order, after the probe.
    std::vector<uint8_t> expected = Pattern(20000, 7);
    const std::vector<uint8_t>& received = LastVirtualWave()->Received;
    // The four extra bytes are the probe sent at open; comparisons with ring contents start after
    // them.
    ASSERT_EQ(received.size(), 4 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + 4));
    EXPECT_EQ(LastVirtualWave()->BlockLengths, (std::vector<uint32_t>{4, 8192, 8192, 3616}));
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, ServiceTakesAcrossTheRingEnd) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    // Read and write positions 1000 bytes before the end.
    track->ReadPtr = track->WritePtr = track->BufferEnd - 1000;
    // The first 1000 bytes fill the end of the ring and the other 2000 continue at BufferStart, so
    // the driver has to copy in two pieces.
    PutInRing(track, Pattern(3000, 3));
    InstalledSoundDriver.Service();
    // The read position wraps with the data: 3000 bytes from 1000 before the end lands at 2000.
    EXPECT_EQ(track->ReadPtr, track->BufferStart + 2000);
    std::vector<uint8_t> expected = Pattern(3000, 3);
    const std::vector<uint8_t>& received = LastVirtualWave()->Received;
    ASSERT_EQ(received.size(), 4u + 3000);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), received.begin() + 4));
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, ThreeBytesOrFewerStayInTheRing) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(3, 0));
    InstalledSoundDriver.Service();
    EXPECT_EQ(track->Buffered, 3u);
    // The single entry is the probe, so no block was sent for the three bytes; they wait until
    // more sound joins them.
    EXPECT_EQ(LastVirtualWave()->BlockLengths.size(), 1u);
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, ResetRestartsThePositionAtZero) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(8192, 0));
    InstalledSoundDriver.Service();
    // Stops in the middle of the 371 ms block, so the reset has to cancel a block that is still
    // playing.
    TestClock::Advance(200);
    InstalledSoundDriver.ResetTrack(track);
    // Both the running span and the bytes played before it are forgotten; otherwise a rewound
    // track would continue from its old position.
    EXPECT_EQ(InstalledSoundDriver.Position(track), 0u);
    EXPECT_EQ(LastVirtualWave()->Resets, 1u);
    // The reset hands the block back at once, and the device stays open, so the track can be
    // filled again without a new probe.
    EXPECT_TRUE(WaveBlockIsDone(track->Driver.Wave.Header0));
    EXPECT_TRUE(track->WaveHandle != nullptr);
    FreeHandle(handle);
}

// Volume runs from 0 to 0xFFFF and Pan from 0 at full left through 0x8000 at the centre to 0x10000
// at full right.
struct PanCase {
    uint32_t Volume;
    uint32_t Pan;
    uint32_t DeviceVolume;  // right channel high, left low
};

TEST_F(WaveOutDriverTest, VolumeAndPan) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    const PanCase cases[] = {
        {0xFFFF, 0x8000, 0xFFFFFFFF},   // centre: both full
        {0xFFFF, 0, 0x0000FFFF},        // full left: right silent
        {0xFFFF, 0x10000, 0xFFFF0000},  // full right: left silent
        {0x12345, 0x4000, 0x7FFFFFFF},  // volume taken as 0xFFFF; right halved
        {0x8000, 0xC000, 0x80004000},   // left halved
        {0x8000, 0x20000, 0x80000000},  // beyond full right counts as full right
    };
    // Panning only lowers the channel on the far side. Left of centre the right channel gets
    // volume × pan / 0x8000: 0xFFFF × 0x4000 / 0x8000 = 0x7FFF. Right of centre the left channel
    // gets volume × (0x10000 − pan) / 0x8000: 0x8000 × 0x4000 / 0x8000 = 0x4000.
    for (const PanCase& c : cases) {
        EXPECT_EQ(InstalledSoundDriver.SetVolume(track, c.Volume, c.Pan), 0u);
        EXPECT_EQ(LastVirtualWave()->Volume, c.DeviceVolume) << std::hex << c.Volume << " " << c.Pan;
    }
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, ClosingATrackInsideTheListKeepsTheOthers) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 0}, {1, kRate11025Stereo8, 0},
                                      {2, kRate11025Stereo8, 0}});
    SoundTrack* first = Track(handle, 0);
    SoundTrack* middle = Track(handle, 1);
    SoundTrack* last = Track(handle, 2);
    // New tracks go in at the head, so the track opened second has a neighbour on both sides and
    // its removal must relink last to first.
    ASSERT_EQ(WaveOutTrackList(), last);  // newest first
    ASSERT_EQ(last->Next, middle);
    ASSERT_EQ(middle->Next, first);

    // This closes the device and unlinks the track, but leaves the ring, the record and
    // OpenTrackCount to the caller, which is why the test handles them itself further down.
    InstalledSoundDriver.CloseTrack(middle);
    EXPECT_EQ(WaveOutTrackList(), last);
    EXPECT_EQ(last->Next, first);
    EXPECT_EQ(first->Next, nullptr);
    EXPECT_EQ(middle->WaveHandle, nullptr);
    const std::vector<VirtualWaveRecord*>& devices = VirtualWaveHistory();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_TRUE(devices[0]->Open);
    EXPECT_FALSE(devices[1]->Open);
    EXPECT_TRUE(devices[2]->Open);

    // What is left still plays.
    PutInRing(first, Pattern(100, 0));
    InstalledSoundDriver.Service();
    EXPECT_EQ(first->Buffered, 0u);

    handle->Tracks[1] = nullptr;  // its memory is freed below like a closed track's
    // The ring goes before the record that holds its pointer. The handle's entry is already null,
    // so FreeHandle will not free either one again.
    AlignedFree(middle->BufferStart);
    AlignedFree(middle);
    // Without this the count would stay at 1 after FreeHandle, and TearDown would report a track
    // left open.
    OpenTrackCount--;
    FreeHandle(handle);
    EXPECT_EQ(WaveOutTrackList(), nullptr);
}

TEST_F(WaveOutDriverTest, DeviceThatCannotOpenLeavesTheTrackOut) {
    CaptureDebugLines();
    // The open itself fails with this error, which the debug line below prints as 4; no probe is
    // sent in that case.
    SetVirtualWaveBehaviour({kWaveErrorAllocated, false});
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    EXPECT_EQ(Track(handle, 0), nullptr);
    EXPECT_EQ(handle->MasterTrack, -1);
    EXPECT_EQ(handle->OpenFlags & QUORB_OPEN_TRACK_MASK, 0u);
    EXPECT_EQ(OpenTrackCount, 0);
    EXPECT_EQ(WaveOutTrackList(), nullptr);
    // Compares the whole list, so an extra line, a missing one or a changed order fails the test
    // as well.
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{"Using standard waveOut\r\n",
                                                      "WaveOut open failed - error #: 4\r\n"}));
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, ProbeThatNeverFinishesFailsAfterOneSecond) {
    // The device opens without error but never finishes a block, so the failure can only come from
    // the driver's timeout.
    SetVirtualWaveBehaviour({0, true});
    // Nothing in the test moves the clock during the probe. It advances through the driver's own
    // reads, 64 to the millisecond, so each second of waiting takes about 64000 reads.
    uint32_t start = TestClock::Now;
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}, {1, kRate11025Stereo8, 0}});
    EXPECT_EQ(Track(handle, 0), nullptr);
    EXPECT_EQ(Track(handle, 1), nullptr);
    EXPECT_EQ(handle->MasterTrack, -1);
    // Each device got its full second before it was given up and closed.
    EXPECT_GE(TestClock::Now - start, 2000u);
    ASSERT_EQ(VirtualWaveHistory().size(), 2u);
    for (VirtualWaveRecord* device : VirtualWaveHistory()) {
        EXPECT_FALSE(device->Open);
        // The unfinished probe block still belongs to the device; the reset gets it back before
        // the device is closed and the block's memory is freed.
        EXPECT_EQ(device->Resets, 1u);
    }
    // The memory of both tracks was given back to the handle's count.
    EXPECT_EQ(handle->MemoryInUse, sizeof(Quorb) + 8192);
    // Rings and records are already gone; what is left in the count is the 8192 bytes of the
    // shared tree area, which this call releases.
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, StoppedTrackKeepsItsPositionAndRestartsWithAProbe) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(8192, 0));
    InstalledSoundDriver.Service();
    TestClock::Advance(100);
    // Unlike ResetTrack, this closes the device but keeps the span and its start time, so Position
    // goes on by the clock.
    InstalledSoundDriver.StopTrack(track);
    EXPECT_EQ(track->WaveHandle, nullptr);
    EXPECT_FALSE(VirtualWaveHistory()[0]->Open);
    // The last span counts in full once its time is over, stopped or not.
    TestClock::Advance(1000);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 8192u);

    // Starting opens a second device, which appears as a new entry in the history while the first
    // stays there closed.
    EXPECT_EQ(InstalledSoundDriver.StartTrack(track), 1);
    ASSERT_EQ(VirtualWaveHistory().size(), 2u);
    EXPECT_TRUE(VirtualWaveHistory()[1]->Open);
    EXPECT_EQ(VirtualWaveHistory()[1]->BlockLengths, std::vector<uint32_t>{4});
    // Neither the restart nor the four probe bytes change the position, so sound written from here
    // on counts up from 8192.
    EXPECT_EQ(InstalledSoundDriver.Position(track), 8192u);
    FreeHandle(handle);
}

// Once a driver is installed, a later installer returns 0 and leaves the table alone. Open tracks
// depend on this, because their driver data belongs to the functions that made it.
TEST_F(WaveOutDriverTest, InstallersKeepTheFirstDriver) {
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 0}});
    EXPECT_EQ(QuorbUseWaveOut(), 0);
    EXPECT_EQ(QuorbUseDirectSound(nullptr), 0);
    EXPECT_EQ(InstalledSoundDriver.OpenTrack, WaveOutDriver().OpenTrack);
    EXPECT_EQ(InstalledSoundDriver.Service, WaveOutDriver().Service);
    FreeHandle(handle);
}

TEST_F(WaveOutDriverTest, DevicesAreChosenByName) {
    EXPECT_NE(FindWaveDevice("null"), nullptr);
    EXPECT_NE(FindWaveDevice("virtual"), nullptr);
    EXPECT_EQ(FindWaveDevice("nonesuch"), nullptr);
    // A name that is not found must leave the earlier choice in force, so the device selected by
    // SetUp is still current.
    EXPECT_FALSE(SelectWaveDevice("nonesuch"));
    EXPECT_STREQ(CurrentWaveDevice()->Name, "virtual");
#ifdef _WIN32
    EXPECT_NE(FindWaveDevice("waveout"), nullptr);
#endif
}

TEST_F(WaveOutDriverTest, AProgramsOwnDeviceBecomesTheDefault) {
    // With the variable set, the default comes from the environment, and the checks below would
    // not apply.
    if (std::getenv("QUORB_WAVE_DEVICE")) GTEST_SKIP() << "QUORB_WAVE_DEVICE chooses the device";
    // With no device selected, CurrentWaveDevice falls back to its default; clearing the selection
    // is how the test gets to see that default.
    SelectedWaveDevice = nullptr;
#ifdef _WIN32
    EXPECT_STREQ(CurrentWaveDevice()->Name, "waveout");
#else
    EXPECT_STREQ(CurrentWaveDevice()->Name, "null") << "the library alone plays to no device";
#endif
    WaveDeviceOps programDevice = kNullWaveDevice;
    programDevice.Name = "program";
    // The pointer is kept, not a copy of the table, as the comparison with the address below
    // shows. The table must therefore stay alive while it is installed.
    InstallWaveDevice(&programDevice);
    // Cleared again because the earlier CurrentWaveDevice call may have settled on a device, which
    // would hide the new default.
    SelectedWaveDevice = nullptr;
    EXPECT_EQ(CurrentWaveDevice(), &programDevice);
    EXPECT_EQ(FindWaveDevice("program"), &programDevice);
    EXPECT_NE(FindWaveDevice("null"), nullptr) << "the library's devices stay";
    // Moves the selection away from programDevice before it is uninstalled, since that table ends
    // with this function.
    EXPECT_TRUE(SelectWaveDevice("virtual"));
    EXPECT_STREQ(CurrentWaveDevice()->Name, "virtual");
    InstallWaveDevice(nullptr);
    EXPECT_EQ(FindWaveDevice("program"), nullptr);
}

// A device that cannot play hands out one of another kind (SDL's and the
// web page's fall back so); the driver then uses that device's operations.
uint32_t OpenFallingBack(WaveDevice** device, const WaveFormat* format, uintptr_t instance) {
    return kVirtualWaveDevice.Open(device, format, instance);
}
// Stands in for both Prepare and Write. A call is recorded as a failure but returns 0, so the
// driver carries on and the test can still finish.
uint32_t NeverCalled(WaveDevice*, WaveBlockHeader*) {
    ADD_FAILURE() << "the falling-back device's own block operations were used";
    return 0;
}

TEST_F(WaveOutDriverTest, ADeviceFallingBackIsDrivenByTheOneItHandedOut) {
    // Starts from the null device's table so that the operations not replaced below still have
    // working functions.
    WaveDeviceOps fallingBack = kNullWaveDevice;
    fallingBack.Name = "falling-back";
    fallingBack.Open = OpenFallingBack;
    fallingBack.Prepare = NeverCalled;
    fallingBack.Write = NeverCalled;
    InstallWaveDevice(&fallingBack);
    ASSERT_TRUE(SelectWaveDevice("falling-back"));
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 0}});
    // The driver must switch to the operations of the device it was handed before it probes; a
    // probe through the table it opened with would end in NeverCalled.
    ASSERT_NE(Track(handle, 0), nullptr);
    ASSERT_NE(LastVirtualWave(), nullptr);
    EXPECT_EQ(LastVirtualWave()->BlockLengths, std::vector<uint32_t>{4}) << "the probe went to the device handed out";
    FreeHandle(handle);
    InstallWaveDevice(nullptr);
}

TEST_F(WaveOutDriverTest, NullDevicePlaysAndKeepsNothing) {
    ASSERT_TRUE(SelectWaveDevice("null"));
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 0}});
    SoundTrack* track = Track(handle, 0);
    ASSERT_NE(track, nullptr);
    // The history was cleared in SetUp, so an empty one shows that no virtual device was opened
    // behind the null one.
    EXPECT_TRUE(VirtualWaveHistory().empty());
    PutInRing(track, Pattern(8192, 0));
    InstalledSoundDriver.Service();
    // 8192 bytes last 371 ms at this rate, so 400 ms is past the end of the block and the position
    // shows all of it.
    TestClock::Advance(400);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 8192u);
    InstalledSoundDriver.Service();
    EXPECT_EQ(track->Starved, 1u);  // played out
    FreeHandle(handle);
}

}  // namespace
