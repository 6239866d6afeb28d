// The DirectSound driver on the system's DirectSound, playing a generated
// track by the real clock while the multimedia timer services it from its
// own thread. Under Wine the test's environment points ALSA at its null
// device; where DirectSound or an output device is missing the test skips.
#include "platform/platform.h"
#include "sound/direct_sound_driver.h"
#include "sound/looping_sound.h"
#include "sound/sound_state.h"
#include "sound_test_support.h"

namespace {

TEST(SystemDirectSound, PlaysAGeneratedTrackWithTheTimerServicing) {
    const LoopingSoundOps* system = FindLoopingSound("directsound");
    ASSERT_NE(system, nullptr);
    if (!system->Load()) GTEST_SKIP() << "DSOUND.DLL cannot be loaded here";
    void* probe = nullptr;
    int32_t error = system->CreateObject(&probe);
    if (error != 0 || !probe)
        GTEST_SKIP() << "no DirectSound device here (error " << error
                     << "); give the system an audio output, under Wine for instance ALSA's null pcm";
    system->ReleaseObject(probe);

    const SoundDriver saved = InstalledSoundDriver;
    InstalledSoundDriver = {};
    ASSERT_TRUE(SelectLoopingSound("directsound"));
    ASSERT_EQ(QuorbUseDirectSound(nullptr), 1);
    Quorb* handle = MakeHandle(6666, {{0, kRate11025Stereo8, 23520}});
    SoundTrack* track = Track(handle, 0);
    ASSERT_NE(track, nullptr) << "the driver could not open the track";
    InstalledSoundDriver.SetVolume(track, 0x8000, 0x8000);

    // Only the timer services the track between the position reads.
    uint32_t written = 0;
    ASSERT_NO_FATAL_FAILURE(PlayTwoSecondsOfTone(track, &written));
    EXPECT_EQ(LoadBuffered(track), 0u);
    EXPECT_EQ(InstalledSoundDriver.Position(track), written);
    EXPECT_EQ(track->Driver.Direct.TotalWritten, written);
    FreeHandle(handle);
    EXPECT_EQ(DirectSound.Object, nullptr);
    EXPECT_EQ(DirectSound.Timer, 0u);
    InstalledSoundDriver = saved;
    SelectedLoopingSound = nullptr;
}

}  // namespace
