// The GDI back-end's display mode switch under Wine, on the screen Wine
// gives a program without an X display: it offers some of the player's
// four modes and refuses the others, and really switches to the ones it
// offers.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>

#include "display/win32/gdi_display.h"

namespace {

struct ScreenSize {
    LONG width, height;
    bool operator==(const ScreenSize&) const = default;
    friend void PrintTo(const ScreenSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }
};

ScreenSize Screen() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The system lists this size at the depth the screen has now.
bool Offered(DWORD width, DWORD height) {
    DEVMODEA current = {};
    current.dmSize = sizeof current;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)) return false;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmPelsWidth == width && mode.dmPelsHeight == height && mode.dmBitsPerPel == current.dmBitsPerPel)
            return true;
    return false;
}

class GdiResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // From the user's mode, whatever an earlier program left.
        ASSERT_EQ(GdiDisplayDriver.SetResolution(0), 1);
        userMode = Screen();
    }
    void TearDown() override { GdiDisplayDriver.SetResolution(0); }
    ScreenSize userMode{};
};

TEST_F(GdiResolution, ModesPastTheFourFailAndLeaveTheScreen) {
    for (int32_t mode : {5, 6, -1, 1 << 20}) {
        EXPECT_EQ(GdiDisplayDriver.SetResolution(mode), 0) << mode;
        EXPECT_EQ(Screen(), userMode) << mode;
    }
}

TEST_F(GdiResolution, EachModeSwitchesWhereOfferedAndZeroRestores) {
    const ScreenSize sizes[5] = {{0, 0}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
    int offered = 0, refused = 0;
    for (int32_t mode = 1; mode <= 4; ++mode) {
        const ScreenSize before = Screen();
        const bool expected = Offered(DWORD(sizes[mode].width), DWORD(sizes[mode].height));
        (expected ? offered : refused)++;
        EXPECT_EQ(GdiDisplayDriver.SetResolution(mode), expected ? 1 : 0) << mode;
        EXPECT_EQ(Screen(), expected ? sizes[mode] : before) << mode;
    }
    // Both answers were seen, or the test proved less than it says.
    EXPECT_GT(offered, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(GdiDisplayDriver.SetResolution(0), 1);
    EXPECT_EQ(Screen(), userMode);
}

}  // namespace
