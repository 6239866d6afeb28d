// The wave output driver on the system's waveOut service, playing a
// generated track by the real clock. Under Wine the test's environment
// points ALSA at its null device; where no output device exists at all the
// test skips itself.
#include "platform/platform.h"
#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "sound/wave_device.h"
#include "sound_test_support.h"

namespace {

TEST(SystemWaveOut, PlaysAGeneratedTrackThroughTheDriver) {
    const WaveDeviceOps* system = FindWaveDevice("waveout");
    ASSERT_NE(system, nullptr);
    WaveFormat format = {1, 2, 11025, 22050, 2, 8};
    WaveDevice* device = nullptr;
    uint32_t error = system->Open(&device, &format, 0);
    if (error != 0)
        GTEST_SKIP() << "no wave output device can be opened here (waveOutOpen error " << error
                     << "); give the system an audio output, under Wine for instance ALSA's null pcm";
    system->Close(device);

    SetClockSource(nullptr);
    ASSERT_TRUE(SelectWaveDevice("waveout"));
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    ASSERT_NE(track, nullptr) << "the device did not play the probe";
    EXPECT_EQ(InstalledSoundDriver.SetVolume(track, 0xFFFF, 0x8000), 0u);

    // Two seconds of sound: the lead, then a frame's share whenever the
    // position shows the sound has moved on by a frame.
    uint32_t phase = 0;
    PutInRing(track, Tone(23520, phase));
    uint32_t written = 23520;
    uint32_t maximum = 0;
    const uint32_t start = ClockMilliseconds();
    // A guard against a device that never plays, not a measurement.
    while (ClockMilliseconds() - start < 30000) {
        uint32_t position = InstalledSoundDriver.Position(track);
        ASSERT_GE(position, maximum) << "the position went back";
        maximum = position;
        if (written < 44100 && position + 23520 > written) {
            PutInRing(track, Tone(1470, phase));
            written += 1470;
        }
        if (written >= 44100 && position >= written) break;
        YieldBriefly();
    }
    EXPECT_EQ(track->Buffered, 0u);
    EXPECT_EQ(InstalledSoundDriver.Position(track), written);
    // Played out: the device is dry.
    while (!track->Starved && ClockMilliseconds() - start < 30000) {
        QuorbServiceSound();
        YieldBriefly();
    }
    EXPECT_EQ(track->Starved, 1u);
    FreeHandle(handle);
    EXPECT_EQ(OpenTrackCount, 0);
}

}  // namespace
