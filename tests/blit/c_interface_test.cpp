/*
 * Calls the C-compiled helper with vector loops off and checks its pixel and text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "blit_test_support.h"

extern "C" int QuorbBlitUsedFromC(char* text);

TEST(BlitCInterface, UsableFromC) {
    VectorLoopSwitch noVectors(false);
    char text[31];
    EXPECT_EQ(QuorbBlitUsedFromC(text), 42);
    EXPECT_STREQ(text, "8-bit 2x");
}
