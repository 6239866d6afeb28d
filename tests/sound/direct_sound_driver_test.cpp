// The DirectSound driver on the virtual looping sound service: buffer sizes
// and flags, the refill thresholds, the silence pad and the restart, the
// position arithmetic, pause and resume, caller-supplied objects, failures
// and the guard against a second pass.
#include <algorithm>
#include <string>

#include "direct_sound_fixture.h"
#include "sound/direct_sound_driver.h"

namespace {

// 22050 bytes per second: a 12288-byte buffer, a 3072-byte pad.
constexpr uint32_t kRate = 22050;
constexpr uint32_t kBlock = 12288;
// A made-up pointer: the test below only compares its value.
void* const kNamedWindow = reinterpret_cast<void*>(uintptr_t(0x6160));

// The helpers drive the driver through its installed function table and look at the result in the
// virtual service. Time moves only when a test advances TestClock, so the byte counts expected
// below follow exactly from milliseconds times 22050 bytes per second.
class DirectSoundTest : public DirectSoundFixture {
protected:
    // A handle with one 11025 Hz 8-bit stereo track (22050 bytes per second).
    Quorb* Open(uint32_t openFlags = 0) {
        return MakeHandle(6666, {{0, kRate11025Stereo8, 0}}, openFlags);
    }
    static void Pass() {
        TestClock::Advance(10);  // at most one pass every 10 ms
        InstalledSoundDriver.Service();
    }
    static VirtualSoundBuffer* Buffer(size_t index = 0) {
        // Released buffers stay in this list, so after a pause and resume the old one is at index
        // 0 and the new one at index 1. An index past the end gives null for the test to assert
        // on.
        auto buffers = VirtualSecondaryBuffers();
        return index < buffers.size() ? buffers[index] : nullptr;
    }
    static size_t CountCalls(const char* name) {
        const auto& calls = VirtualSound().Calls;
        return size_t(std::count(calls.begin(), calls.end(), std::string(name)));
    }
};

TEST_F(DirectSoundTest, OpenMakesAHalfSecondBufferWithTheAskedControls) {
    // Capturing has to start before Open, which prints the lines compared further down.
    CaptureDebugLines();
    Quorb* handle = Open(0x60);
    SoundTrack* track = Track(handle, 0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->BlockSize, kBlock);
    // Both sizes are half a second rounded up to a multiple of 4096: 11025 becomes 12288, and
    // 88200 becomes 90112.
    EXPECT_EQ(DirectSoundBufferSize(44100 * 4), 90112u);
    VirtualSoundBuffer* buffer = Buffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Description.Size, 20u);
    // 0x8000 and 0x10000 are also requested when the open flags are zero, as the next test shows;
    // the open flags 0x60 add 0x40 and 0x80.
    EXPECT_EQ(buffer->Description.Flags, 0x8000u | 0x10000u | 0x40u | 0x80u);
    EXPECT_EQ(buffer->Description.BufferBytes, kBlock);
    EXPECT_EQ(buffer->Format.Channels, 2);
    EXPECT_EQ(buffer->Format.SamplesPerSecond, 11025u);
    EXPECT_EQ(buffer->Format.AverageBytesPerSecond, kRate);
    EXPECT_EQ(buffer->Format.BlockAlign, 2);
    // Opening does not start playback; that waits for a pass that finds sound in the ring.
    EXPECT_EQ(track->Driver.Direct.Stopped, 1u);
    // The object was made here: the cooperative level for the process's window.
    ASSERT_EQ(VirtualSound().Objects.size(), 1u);
    EXPECT_EQ(VirtualSound().Objects[0]->CooperativeLevels,
              (std::vector<std::pair<void*, uint32_t>>{{kProcessWindow, 2}}));
    EXPECT_TRUE(VirtualSound().TimerRunning);
    EXPECT_EQ(DebugLines(), (std::vector<std::string>{"Using DirectSound\r\n", "DirectSound using HWND: 20816\r\n"}));
    FreeHandle(handle);
    EXPECT_FALSE(VirtualSound().TimerRunning);
    // The virtual service keeps released objects readable, so these pointers can still be examined
    // after the handle is gone.
    EXPECT_TRUE(buffer->Released);
    EXPECT_TRUE(VirtualSound().Objects[0]->Released);
}

TEST_F(DirectSoundTest, FirstPassSetsThePrimaryFormatThenWritesFromTheStartAndPlays) {
    Quorb* handle = Open(0);
    SoundTrack* track = Track(handle, 0);
    EXPECT_EQ(track->Driver.Direct.CapsFlags, 0x18000u);
    const std::vector<uint8_t> sound = Pattern(5000, 1);
    PutInRing(track, sound);
    Pass();
    const auto& calls = VirtualSound().Calls;
    // Gives the position of the first call with this name in the log. A name that never occurs
    // gives the log's length and sorts after every real call, so Playing is checked separately
    // below.
    auto at = [&](const char* name) { return std::find(calls.begin(), calls.end(), std::string(name)) - calls.begin(); };
    EXPECT_LT(at("SetFormat"), at("PlayPrimary"));
    EXPECT_LT(at("PlayPrimary"), at("Play"));
    VirtualSoundBuffer* buffer = Buffer();
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), buffer->Data.begin()));
    EXPECT_TRUE(buffer->Playing);
    const DirectSoundTrackData& direct = track->Driver.Direct;
    EXPECT_EQ(direct.TotalWritten, 5000u);
    // Nothing has been played yet, so the free space is simply 12288 - 5000 = 7288. As 5000 is a
    // multiple of 4, the ring is emptied completely.
    EXPECT_EQ(direct.FreeBytes, kBlock - 5000);
    EXPECT_EQ(direct.WriteOffset, 5000u);
    EXPECT_EQ(LoadBuffered(track), 0u);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, NothingIsWrittenWhileAQuarterOrLessIsFree) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    // The ring needs room for two full buffers, so that sound is still waiting when the refill is
    // due and only the threshold can hold it back.
    ASSERT_GE(track->BufferSize, 2 * kBlock);
    PutInRing(track, Pattern(2 * kBlock, 7));
    Pass();  // fills the whole buffer
    EXPECT_EQ(track->Driver.Direct.TotalWritten, kBlock);
    // The clock and Service are called separately here because Pass would add 10 ms of its own.
    // 22050 * 0.130 is 2866 whole bytes.
    TestClock::Advance(130);  // 2866 bytes played: not more than 3072 free
    InstalledSoundDriver.Service();
    EXPECT_EQ(track->Driver.Direct.TotalWritten, kBlock);
    EXPECT_EQ(track->Driver.Direct.FreeBytes, 2866u);
    // 140 ms in all make 3087 bytes, just over the quarter of 3072. Rounded down to a multiple of
    // 4 that is 3084, which leaves 3 free.
    TestClock::Advance(10);  // 3087 free: refilled, in whole 4-byte steps
    InstalledSoundDriver.Service();
    EXPECT_EQ(track->Driver.Direct.TotalWritten, kBlock + 3084);
    EXPECT_EQ(track->Driver.Direct.FreeBytes, 3u);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, ADryRingIsPaddedStoppedAndStartedAgainWhenSoundComes) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    const DirectSoundTrackData& direct = track->Driver.Direct;
    // 5001 is one more than a multiple of 4, so the last byte stays behind in the ring until the
    // pass that writes the pad.
    const std::vector<uint8_t> first = Pattern(5001, 3), second = Pattern(3000, 90);
    PutInRing(track, first);
    Pass();  // 5000 bytes written, one left in the ring
    // Cleared so that the value 1 checked below can only come from the pass that finds the ring
    // dry.
    track->Starved = 0;
    // Of the 5000 bytes written 2795 are unplayed, so 12288 - 2795 = 9493 are free. Four fifths of
    // the buffer are about 9830.
    TestClock::Advance(100);  // 2205 played: 9493 free, not yet four fifths
    InstalledSoundDriver.Service();
    // All ones is the value while no end of the sound has been fixed.
    EXPECT_EQ(direct.DataEnd, 0xFFFFFFFFu);
    TestClock::Advance(20);  // 2646 played: 9934 free, the pad goes in with the last byte
    InstalledSoundDriver.Service();
    // The sound ends at 5001 and the pad at 5001 + 3072 = 8073. TotalWritten leaves the pad out,
    // so silence never counts as sound played.
    EXPECT_EQ(direct.DataEnd, 5001u);
    EXPECT_EQ(direct.PadEnd, 5001u + 3072u);
    EXPECT_EQ(direct.TotalWritten, 5001u);
    EXPECT_EQ(track->Starved, 1u);
    EXPECT_EQ(LoadBuffered(track), 0u);
    // 240 ms in all bring the cursor to 5292, past the sound's end at 5001 but well before 8073,
    // so what is heard when it stops is silence.
    TestClock::Advance(120);  // the cursor is in the pad: stopped
    InstalledSoundDriver.Service();
    EXPECT_EQ(direct.Stopped, 1u);
    VirtualSoundBuffer* buffer = Buffer();
    EXPECT_FALSE(buffer->Playing);
    // The clock cannot run past what was written while the track is stopped.
    EXPECT_EQ(InstalledSoundDriver.Position(track), 5001u);
    TestClock::Advance(500);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 5001u);

    PutInRing(track, second);
    Pass();  // starts again from offset 0
    EXPECT_TRUE(buffer->Playing);
    // No pass runs during this second, so the buffer is advanced by hand before what it played is
    // examined.
    TestClock::Advance(1000);
    AdvanceVirtualBuffer(buffer);
    // Heard: the first sound, the silence it stopped in, then the second.
    const std::vector<uint8_t>& played = buffer->Played;
    ASSERT_GE(played.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), played.begin()));
    // The second start was exactly 1000 ms ago, so the last 22050 bytes played belong to it. What
    // lies between the end of the first sound and this point has to be silence, 0x80 for 8-bit
    // samples.
    const size_t restart = played.size() - (uint64_t(1000) * kRate / 1000);
    EXPECT_TRUE(std::all_of(played.begin() + first.size(), played.begin() + restart,
                            [](uint8_t b) { return b == 0x80; }));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), played.begin() + restart));
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, PositionRunsOnByTheClockBetweenPassesAndNeverBack) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(5000, 1));
    Pass();
    TestClock::Advance(100);
    // 9493 is the free space after 2205 played bytes: 12288 - 5000 + 2205. The rest of the buffer
    // is written sound not heard yet, and the position is the total less that.
    EXPECT_EQ(InstalledSoundDriver.Position(track), 2205u);  // 5000 - (12288 - 9493)
    // 5 ms are 110.25 bytes and 9 ms are 198.45; both are cut to whole bytes.
    TestClock::Advance(5);  // inside the same 10 ms: no pass, the clock fills in
    EXPECT_EQ(InstalledSoundDriver.Position(track), 2205u + 110u);
    TestClock::Advance(4);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 2205u + 198u);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, PauseReleasesBufferAndObjectAndResumeMakesBothAgain) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(100, 1));
    Pass();
    // The track has the only buffer, so releasing it takes the object with it. Starting the track
    // again therefore has to create both.
    InstalledSoundDriver.StopTrack(track);
    EXPECT_EQ(track->Driver.Direct.SoundBuffer, nullptr);
    EXPECT_TRUE(Buffer(0)->Released);
    EXPECT_TRUE(VirtualSound().Objects[0]->Released);
    EXPECT_EQ(DirectSound.Object, nullptr);
    EXPECT_EQ(InstalledSoundDriver.StartTrack(track), 1);
    ASSERT_EQ(VirtualSound().Objects.size(), 2u);
    ASSERT_NE(Buffer(1), nullptr);
    EXPECT_EQ(InstalledSoundDriver.StartTrack(track), 1);  // has its buffer: nothing more
    EXPECT_EQ(VirtualSecondaryBuffers().size(), 2u);
    // A pass with sound in the ring is needed, because that is when the primary format is set and
    // the new buffer starts to play.
    PutInRing(track, Pattern(100, 1));
    Pass();
    EXPECT_EQ(CountCalls("SetFormat"), 2u);  // the new object's primary buffer
    EXPECT_TRUE(Buffer(1)->Playing);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, ACallersObjectIsNeverReleasedAndGetsNoSetUpUnlessAWindowIsNamed) {
    void* object = nullptr;
    // The object is created directly through the service, so this call is itself entered in the
    // log and accounts for the single CreateObject expected below.
    ASSERT_EQ(kVirtualLoopingSound.CreateObject(&object), 0);
    EXPECT_EQ(QuorbUseDirectSound(object), 1);  // the driver is already in: the answer is yes
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(100, 1));
    Pass();
    EXPECT_EQ(CountCalls("CreateObject"), 1u);  // only this test's
    EXPECT_EQ(CountCalls("SetFormat"), 0u);
    auto* own = static_cast<VirtualSoundObject*>(object);
    EXPECT_TRUE(own->CooperativeLevels.empty());
    // Naming a window sets the cooperative level on the caller's object at once, without waiting
    // for a pass.
    QuorbDirectSoundWindow(kNamedWindow);
    EXPECT_EQ(own->CooperativeLevels, (std::vector<std::pair<void*, uint32_t>>{{kNamedWindow, 2}}));
    InstalledSoundDriver.StopTrack(track);
    FreeHandle(handle);
    // Stopping the track and freeing the handle both give up the driver's own buffer, but the
    // caller still owns the object.
    EXPECT_FALSE(own->Released);
}

// CapsFlags is looked at only when the track opens, and a null DebugLine means that no message is
// checked.
struct FailureCase {
    const char* Name;
    VirtualSoundBehaviour Behaviour;
    bool Opens;
    uint32_t CapsFlags;
    const char* DebugLine;
};

TEST_F(DirectSoundTest, FailuresOfTheService) {
    VirtualSoundBehaviour noObject, noFocus, noBuffer, noLevel;
    // Each failure has its own error number, so the expected message also shows which call failed.
    // The refused global focus buffer is the exception: the driver retries without 0x8000, the
    // track opens with 0x10000, and no message is expected.
    noObject.FailCreateObject = -5;
    noFocus.FailGlobalFocusBuffer = -7;
    noBuffer.FailSecondaryBuffer = -9;
    noLevel.FailCooperativeLevel = -11;
    const FailureCase cases[] = {
        {"no object", noObject, false, 0, "Unable to create DirectSound object - error #: -5\r\n"},
        {"no global focus", noFocus, true, 0x10000, nullptr},
        {"no buffer", noBuffer, false, 0, "Unable to create sound buffer - Error #: -9\r\n"},
        {"no cooperative level", noLevel, true, 0x18000, "Unable to set cooperative level - Error #: -11\r\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The behaviour has to be in place before Open, which creates both the object and the
        // buffer.
        SetVirtualSoundBehaviour(c.Behaviour);
        CaptureDebugLines();
        // Lines left by an earlier case must not satisfy the search in this one.
        DebugLines().clear();
        Quorb* handle = Open();
        SoundTrack* track = Track(handle, 0);
        EXPECT_EQ(track != nullptr, c.Opens);
        if (track) {
            EXPECT_EQ(track->Driver.Direct.CapsFlags, c.CapsFlags);
        }
        if (c.DebugLine) {
            EXPECT_NE(std::find(DebugLines().begin(), DebugLines().end(), c.DebugLine), DebugLines().end());
        }
        if (!c.Opens) {
            EXPECT_EQ(DirectSound.Object, nullptr) << "an object made here goes with its last buffer";
        }
        FreeHandle(handle);
        EXPECT_EQ(DirectSound.Object, nullptr);
        // With no buffer counted and no object left, the next case has to create its own object
        // again.
        EXPECT_EQ(DirectSound.BufferCount, 0);
    }
}

TEST_F(DirectSoundTest, AFailedLockWritesNothingThatPass) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(1000, 1));
    VirtualSoundBehaviour failing;
    failing.FailLock = -1;
    SetVirtualSoundBehaviour(failing);
    Pass();
    EXPECT_EQ(track->Driver.Direct.TotalWritten, 0u);
    // The 1000 bytes must still be in the ring after the failed lock, so that the next pass can
    // write them; otherwise that sound would be lost.
    EXPECT_EQ(LoadBuffered(track), 1000u);
    SetVirtualSoundBehaviour({});
    Pass();
    EXPECT_EQ(track->Driver.Direct.TotalWritten, 1000u);
    FreeHandle(handle);
}

int cursorReads = 0;
// The virtual service calls this whenever the play cursor is read, which puts a second Service
// call in the middle of a running pass. Moving the clock by 20 ms satisfies the 10 ms gate, so
// only the Busy guard can turn it away.
void ServiceFromInsideAPass() {
    ++cursorReads;
    TestClock::Advance(20);  // the time gate would let a pass through
    InstalledSoundDriver.Service();
}

TEST_F(DirectSoundTest, APassThatStartsWhileOneRunsSkips) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(1000, 1));
    Pass();  // playing now, so the next pass reads the cursor
    VirtualSoundBehaviour nested;
    nested.OnCursorRead = ServiceFromInsideAPass;
    SetVirtualSoundBehaviour(nested);
    cursorReads = 0;
    Pass();
    // A nested pass that got through would read the cursor too and raise the count. Busy must be
    // back at 0 afterwards, or every later pass would be skipped.
    EXPECT_EQ(cursorReads, 1);
    EXPECT_EQ(DirectSound.Busy, 0);
    SetVirtualSoundBehaviour({});
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, VolumeAndPanInHundredthsOfADecibel) {
    // Pan is linear around the middle 0x8000 and stays at 10000 beyond 0x10000. Volume rises from
    // -10000 at 0 to 0 at 0x8000 and no further, so 0x4000, half way, gives -5000.
    const std::pair<uint32_t, int32_t> pans[] = {{0, -10000}, {0x8000, 0}, {0x10000, 10000}, {0x20000, 10000}};
    for (auto [pan, expected] : pans) EXPECT_EQ(DirectSoundPan(pan), expected) << pan;
    const std::pair<uint32_t, int32_t> volumes[] = {{0, -10000}, {0x4000, -5000}, {0x8000, 0}, {0xFFFF, 0}};
    for (auto [volume, expected] : volumes) EXPECT_EQ(DirectSoundVolume(volume), expected) << volume;
    Quorb* handle = Open(0x60);
    // The track is opened with 0x60 so that its buffer has the extra controls. The volume comes
    // before the pan, and pan 0 is the far end, -10000.
    InstalledSoundDriver.SetVolume(Track(handle, 0), 0x4000, 0);
    EXPECT_EQ(Buffer()->Volume, -5000);
    EXPECT_EQ(Buffer()->Pan, -10000);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, ResetStopsAndRewinds) {
    Quorb* handle = Open();
    SoundTrack* track = Track(handle, 0);
    PutInRing(track, Pattern(5000, 1));
    Pass();
    TestClock::Advance(100);
    // The position has to have moved first, or the zero after the reset would prove nothing.
    EXPECT_GT(InstalledSoundDriver.Position(track), 0u);
    InstalledSoundDriver.ResetTrack(track);
    EXPECT_FALSE(Buffer()->Playing);
    EXPECT_EQ(Buffer()->Cursor, 0u);
    EXPECT_EQ(track->Driver.Direct.TotalWritten, 0u);
    EXPECT_EQ(InstalledSoundDriver.Position(track), 0u);
    FreeHandle(handle);
}

TEST_F(DirectSoundTest, WithoutTheServiceTheWaveDriverStays) {
    // The table is emptied first because the other tests run with the DirectSound driver already
    // in it.
    InstalledSoundDriver = {};
    VirtualSoundBehaviour missing;
    missing.Unavailable = true;
    SetVirtualSoundBehaviour(missing);
    // The value 1 is no real object; it stands for a caller's pointer, and the call has to refuse
    // it because the service is unavailable.
    EXPECT_EQ(QuorbUseDirectSound(reinterpret_cast<void*>(uintptr_t(1))), 0);
    EXPECT_EQ(DirectSound.Object, nullptr);
    // The refused call must leave the table empty, so that opening a track can still install
    // another driver.
    EXPECT_EQ(InstalledSoundDriver.OpenTrack, nullptr);
    Quorb* handle = Open();  // the first track set-up installs wave output
    EXPECT_EQ(QuorbUseDirectSound(nullptr), 0);
    FreeHandle(handle);
}

}  // namespace
