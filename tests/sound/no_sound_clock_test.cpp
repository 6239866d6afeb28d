// The frame cycle without sound on the test clock: release times of the
// no-sound clock, decode bookkeeping, null handles and read errors.
#include <algorithm>

#include "sound/sound_driver.h"
#include "sound/track_setup.h"
#include "sound_test_support.h"

namespace {

constexpr uint32_t kPeriod = 6666;  // 15 frames a second

class NoSoundClockTest : public SoundTest {};

TEST_F(NoSoundClockTest, FirstWaitSchedulesOnePeriodAheadThenEachReleaseFromItsNoticing) {
    Quorb* handle = MakeHandle(kPeriod);
    TestClock::Set(1000);
    EXPECT_EQ(QuorbMustWait(handle), 1);
    EXPECT_EQ(handle->NextDue, 100000u + kPeriod);

    TestClock::Set(1066);  // 106600 < 106666
    EXPECT_EQ(QuorbMustWait(handle), 1);
    TestClock::Set(1067);
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(handle->FrameReleased, 1u);
    EXPECT_EQ(handle->NextDue, 106700u + kPeriod);
    // Released: later polls neither wait nor move the schedule.
    TestClock::Set(1300);
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(handle->NextDue, 106700u + kPeriod);

    handle->FrameReleased = 0;  // the next record was parsed
    TestClock::Set(1133);
    EXPECT_EQ(QuorbMustWait(handle), 1);
    TestClock::Set(1134);
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(handle->NextDue, 113400u + kPeriod);
    FreeHandle(handle);
}

struct LateCase {
    uint32_t LateBy;  // 10-microsecond units past the due time when noticed
    bool FromOldDue;  // next due = old due + period, else now + period
};

TEST_F(NoSoundClockTest, HowLateAFrameIsNoticedDecidesTheNextDueTime) {
    const LateCase cases[] = {
        {0, false},                    // on time
        {kPeriod / 2, false},          // less than a period late
        {kPeriod, true},               // exactly one period
        {kPeriod * 3 / 2, true},       // 1.5 periods: next one due at once
        {kPeriod * 2, true},           // exactly two periods
        {kPeriod * 5 / 2, false},      // 2.5 periods: the backlog is dropped
        {kPeriod * 40, false},
    };
    for (const LateCase& c : cases) {
        Quorb* handle = MakeHandle(kPeriod);
        TestClock::Set(50000);
        uint32_t now = 50000 * 100;
        uint32_t due = now - c.LateBy;
        handle->NextDue = due;
        EXPECT_EQ(QuorbMustWait(handle), 0) << c.LateBy;
        EXPECT_EQ(handle->NextDue, c.FromOldDue ? due + kPeriod : now + kPeriod) << c.LateBy;
        FreeHandle(handle);
    }
}

TEST_F(NoSoundClockTest, PeriodZeroWaitsOnceAndNeverAgain) {
    Quorb* handle = MakeHandle(0);
    EXPECT_EQ(QuorbMustWait(handle), 1);
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(QuorbMustWait(handle), 0);
        TestClock::Advance(3);
    }
    EXPECT_EQ(handle->FrameReleased, 0u);
    FreeHandle(handle);
}

TEST_F(NoSoundClockTest, ReleaseIsNotHeldBackAcrossTheWrapOfTheCount) {
    Quorb* handle = MakeHandle(kPeriod);
    // 42949600 ms × 100 is 4294960000: the due time lands just below 2^32.
    TestClock::Set(42949600);
    EXPECT_EQ(QuorbMustWait(handle), 1);
    EXPECT_EQ(handle->NextDue, 4294966666u);
    TestClock::Set(42949673);  // × 100 wraps to 4
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(handle->NextDue, 4u + kPeriod);
    FreeHandle(handle);
}

TEST_F(NoSoundClockTest, NullHandleAndReadErrorNeverWait) {
    EXPECT_EQ(QuorbMustWait(nullptr), 0);
    EXPECT_EQ(QuorbDecodeFrame(nullptr), 0);
    QuorbAdvance(nullptr);
    Quorb* handle = MakeHandle(kPeriod);
    handle->ReadError = 1;
    EXPECT_EQ(QuorbMustWait(handle), 0);
    EXPECT_EQ(QuorbDecodeFrame(handle), 0);
    EXPECT_EQ(handle->FramesDecoded, 0u);
    EXPECT_EQ(handle->PlayStartTime, 0u);
    QuorbAdvance(handle);
    QuorbAdvance(handle);
    EXPECT_EQ(handle->FrameNumber, 2u);
    FreeHandle(handle);
}

TEST_F(NoSoundClockTest, DecodeStartsTheTimingsAndTakesThePalette) {
    Quorb* handle = MakeHandle(kPeriod);
    handle->FrameNumber = 4;
    handle->NewPalette = 1;
    TestClock::Set(777);
    EXPECT_EQ(QuorbDecodeFrame(handle), 0);
    EXPECT_EQ(handle->PlayStartTime, 777u);
    EXPECT_EQ(handle->FrameStartTime, 777u);
    EXPECT_EQ(handle->DecodeStartTime, 777u);
    EXPECT_EQ(handle->PaletteFrame, 4);
    EXPECT_EQ(handle->FramesDecoded, 1u);
    EXPECT_EQ(handle->SyncPending, 0u);
    TestClock::Set(900);
    QuorbDecodeFrame(handle);
    EXPECT_EQ(handle->PlayStartTime, 777u);  // set once
    FreeHandle(handle);
}

}  // namespace
