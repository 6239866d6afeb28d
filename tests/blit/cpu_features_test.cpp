// The processor test and the process-wide switch between plain and vector loops.
#include <gtest/gtest.h>

#include "blit/cpu_features.h"
#include "quorb/quorbblit.h"

namespace {

TEST(Mmx, SwitchOffAndOnAgain) {
    uint32_t level = DetectMMX();
    EXPECT_TRUE(level == 1 || level == 2);
    EXPECT_TRUE(CpuFeatures & kCpuDetected);
    EXPECT_EQ(QuorbUseMMX(0), 0);
    EXPECT_EQ(MMXLevel, 1u);
    EXPECT_EQ(QuorbUseMMX(7), 0) << "other values change nothing";
    int32_t on = QuorbUseMMX(1);
    EXPECT_EQ(on, (CpuFeatures & kCpuHasSse2) ? 1 : 0);
    EXPECT_EQ(MMXLevel, on ? 2u : 1u);
}

}  // namespace
