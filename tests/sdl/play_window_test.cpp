// The player in a real window on a private X server: what the window shows
// against the encoded frames, at 24 and 16 bits per pixel, single size and
// stretched, and what the keys do.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "movie_fixture.h"
#include "player_on_x.h"
#include "x_session.h"

namespace {

struct WindowCase {
    const char* name;
    uint32_t depth;
    std::vector<std::string> switches;
    uint32_t scale;
    Doubling doubling;
    const char* blitter;  // the summary's display blitter line
};

const WindowCase kWindowCases[] = {
    {"TrueColour", 24, {}, 1, Doubling::Plain, "Display blitter: DIBSection\n"},
    {"TrueColourStandardDibsStretched", 24, {"/V3", "/W192", "/H128"}, 2, Doubling::Plain,
     "Display blitter: Standard Windows DIBs\n"},
    {"HighColourDirect", 16, {}, 1, Doubling::Plain, "Display blitter: DIBSection with accelerated blitting ("},
    {"HighColourDirectDoubled", 16, {"/W192", "/H128"}, 2, Doubling::Plain,
     "Display blitter: DIBSection with accelerated blitting ("},
    {"HighColourDirectInterlaced", 16, {"/V132", "/W192", "/H128"}, 2, Doubling::Interlaced,
     "Display blitter: DIBSection with accelerated blitting ("},
    {"HighColourDirectSmoothed", 16, {"/V260", "/W192", "/H128"}, 2, Doubling::Smoothed,
     "Display blitter: DIBSection with accelerated blitting ("},
    {"HighColourWithoutDirectWrites", 16, {"/V388"}, 1, Doubling::Plain, "Display blitter: DIBSection\n"},
};

class WindowPictureTest : public PlayerOnX, public ::testing::WithParamInterface<WindowCase> {};

// Paused, the window shows one frame exactly; Enter steps to the next one;
// Escape ends the player, whose summary names the drawing path.
TEST_P(WindowPictureTest, ShowsTheDecodedFrameAndStepsWhilePaused) {
    const WindowCase& c = GetParam();
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 20, 10, 0);
    std::string path = TempPath("movie.Qrb"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    std::vector<std::string> arguments{path, "/L", "/S"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    if (!Launch(c.depth, arguments)) GTEST_SKIP() << skipReason_;

    Key("space");
    int32_t paused = StillFrame(movie, c.scale, c.doubling);
    ASSERT_GE(paused, 0) << "the paused window shows no frame of the movie";
    if (c.doubling == Doubling::Plain) {
        std::vector<uint8_t> dumped = DumpedFrame(path, paused, c.scale), shown;
        ASSERT_TRUE(CaptureWindow(x_, window_, kWidth * c.scale, kHeight * c.scale, &shown));
        if (!dumped.empty()) {
            EXPECT_TRUE(SamePicture(shown, dumped, c.depth)) << "the window differs from quorbdump's frame";
        }
    }
    int32_t next = (paused + 1) % 20;
    Key("Return");
    EXPECT_TRUE(WaitForFrame(movie, c.scale, c.doubling, next, {paused, next})) << "Enter did not step to frame " << next;

    // Hidden and shown again, the window has lost its pixels (the server
    // keeps none) and must paint the whole buffer once more; the focus,
    // lost on the way, comes back to it (and with it direct writes).
    x_.Run("xdotool windowunmap --sync " + window_ + " windowmap --sync " + window_ + " windowfocus --sync " +
           window_ + " >/dev/null 2>&1");
    // Painted before the focus is back, the picture comes through SDL's
    // plain stretch even where direct output interlaces.
    EXPECT_TRUE(WaitForRepaint(movie, c.scale, c.doubling, next)) << "the window was not painted again";

    Key("Escape");
    std::string errors = EndAndReadErrors();
    EXPECT_NE(errors.find(c.blitter), std::string::npos) << errors;
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowPictureTest, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Period skips to the next file; Alt+F4 asks the window to close, which
// ends the player like Escape.
TEST_F(PlayerOnX, PeriodSkipsToTheNextFileAndAltF4Quits) {
    TestMovie first = MakeTestMovie(kWidth, kHeight, 300, 10, 0);
    TestMovie second = MakeTestMovie(kWidth, kHeight, 20, 10, 1);
    std::string firstPath = TempPath("first.Qrb"), secondPath = TempPath("second.Qrb"), error;
    ASSERT_TRUE(WriteMovie(first, firstPath, &error)) << error;
    ASSERT_TRUE(WriteMovie(second, secondPath, &error)) << error;
    if (!Launch(24, {firstPath, secondPath, "/L"})) GTEST_SKIP() << skipReason_;

    Key("period");
    std::vector<uint8_t> shown;
    bool secondShown = false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (!secondShown && std::chrono::steady_clock::now() < limit) {
        ASSERT_TRUE(CaptureWindow(x_, window_, kWidth, kHeight, &shown));
        secondShown = ShownFrame(second, shown, 1, 24) >= 0;
        Pause(100);
    }
    EXPECT_TRUE(secondShown) << "the second file never showed after the skip";

    Key("alt+F4");
    EndAndReadErrors();
    std::remove(firstPath.c_str());
    std::remove(secondPath.c_str());
}

struct PlacementCase {
    const char* name;
    std::vector<std::string> switches;
    int x, y;  // where the client area's top-left corner must be
};

// Centred by default; an asked-for x is moved so that the client area's
// left edge lies on a multiple of 8 (13 goes to 16, 12 to 8).
const PlacementCase kPlacementCases[] = {
    {"Centred", {}, (640 - 96) / 2, (480 - 64) / 2},
    {"RightOfAMultipleOfEight", {"/X13", "/Y20"}, 16, 20},
    {"LeftOfAMultipleOfEight", {"/X12", "/Y0"}, 8, 0},
};

class WindowPlacementTest : public PlayerOnX, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(WindowPlacementTest, ClientAreaLandsWhereTheRulesSay) {
    const PlacementCase& c = GetParam();
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 20, 10, 0);
    std::string path = TempPath("movie.Qrb"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    std::vector<std::string> arguments{path, "/L"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    if (!Launch(24, arguments)) GTEST_SKIP() << skipReason_;
    std::string geometry = x_.Output("xdotool getwindowgeometry " + window_);
    int x = -1, y = -1;
    size_t at = geometry.find("Position: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y), 2) << geometry;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    Key("Escape");
    EndAndReadErrors();
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Placements, WindowPlacementTest, ::testing::ValuesIn(kPlacementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
