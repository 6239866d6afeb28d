// The blit library services the sound around its long table rebuilds
// through the function installed with QuorbBlitSetSoundService.
#include <gtest/gtest.h>

#include "blit_test_support.h"

namespace {

int serviceCalls = 0;
void CountService() { ++serviceCalls; }

// Restores the library's state of no service after each case.
struct InstalledService {
    explicit InstalledService(void (*service)(void)) { QuorbBlitSetSoundService(service); }
    ~InstalledService() { QuorbBlitSetSoundService(nullptr); }
};

struct ServiceCase {
    uint32_t flags;
    int callsPerPalette;  // a pair table rebuild is wrapped in two calls
};

const ServiceCase kServiceCases[] = {
    {0x0, 0},                      // no tables at all
    {BlitFormatRgb16, 0},          // a colour table is quick
    {BlitFlagSmooth, 2},           // 8-bit pair table
    {BlitFormatRgb15 | BlitFlagSmooth, 2},
    {BlitFormatRgb16 | BlitFlagSmooth, 2},
};

TEST(BlitSoundService, PairTableRebuildsAreWrappedInServiceCalls) {
    InstalledService installed(CountService);
    for (const ServiceCase& c : kServiceCases) {
        SCOPED_TRACE(c.flags);
        ContextHolder holder(c.flags);
        ASSERT_NE(holder.context, nullptr);
        serviceCalls = 0;
        Palette first = RandomPalette(1), second = RandomPalette(2);
        QuorbBlitSetPalette(holder.context, first.data(), 0);
        EXPECT_EQ(serviceCalls, c.callsPerPalette);
        QuorbBlitSetPalette(holder.context, first.data(), 0);
        EXPECT_EQ(serviceCalls, c.callsPerPalette) << "an unchanged palette rebuilds nothing";
        QuorbBlitSetPalette(holder.context, second.data(), 0);
        EXPECT_EQ(serviceCalls, 2 * c.callsPerPalette);
    }
}

TEST(BlitSoundService, NothingIsCalledOnceTheServiceIsTakenAway) {
    ContextHolder holder(BlitFlagSmooth);
    ASSERT_NE(holder.context, nullptr);
    {
        InstalledService installed(CountService);
    }
    serviceCalls = 0;
    Palette palette = RandomPalette(3);
    EXPECT_NE(QuorbBlitSetPalette(holder.context, palette.data(), 0), 0);
    EXPECT_EQ(serviceCalls, 0);
}

}  // namespace
