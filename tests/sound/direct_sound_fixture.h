// Tests of the DirectSound driver: it is installed for each test on the
// virtual looping sound service, and the driver that was in before comes
// back afterwards.
#pragma once

#include "sound/looping_sound.h"
#include "sound/sound_driver.h"
#include "sound/sound_state.h"
#include "devices/virtual_looping_sound.h"
#include "sound_test_support.h"

class DirectSoundFixture : public SoundTest {
protected:
    // What the virtual service's ProcessWindow answers.
    static inline void* const kProcessWindow = reinterpret_cast<void*>(uintptr_t(0x5150));

    void SetUp() override {
        SoundTest::SetUp();
        savedDriver_ = InstalledSoundDriver;
        InstalledSoundDriver = {};
        DirectSound = {};
        ASSERT_TRUE(SelectLoopingSound("virtual"));
        VirtualSoundBehaviour behaviour;
        behaviour.ProcessWindow = kProcessWindow;
        SetVirtualSoundBehaviour(behaviour);
        ClearVirtualSound();
        ASSERT_EQ(QuorbUseDirectSound(nullptr), 1);
    }
    void TearDown() override {
        InstalledSoundDriver = savedDriver_;
        DirectSound = {};
        SetVirtualSoundBehaviour({});
        ClearVirtualSound();
        SelectedLoopingSound = nullptr;
        SoundTest::TearDown();
    }

private:
    SoundDriver savedDriver_{};
};
