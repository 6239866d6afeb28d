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

    const uint32_t start = ClockMilliseconds();
    uint32_t written = 0;
    ASSERT_NO_FATAL_FAILURE(PlayTwoSecondsOfTone(track, &written));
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
