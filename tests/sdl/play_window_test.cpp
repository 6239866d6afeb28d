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
#include "x_session.h"

namespace {

constexpr uint32_t kWidth = 96, kHeight = 64;

// One player on one X server, with its window found and focused.
class PlayerOnX : public ::testing::Test {
protected:
    bool Launch(uint32_t depth, const std::vector<std::string>& arguments) {
        std::string why;
        if (!x_.Start(depth, &why)) {
            skipReason_ = why;
            return false;
        }
        depth_ = depth;
        errors_ = TempPath("stderr.txt");
        EXPECT_TRUE(player_.Start(arguments, PlayerOnXEnvironment(x_), errors_));
        window_ = FindPlayerWindow(x_);
        if (window_.empty()) {
            skipReason_ = "SDL video did not open a window: " + ReadTextFile(errors_);
            return false;
        }
        x_.Run("xdotool windowfocus --sync " + window_ + " >/dev/null 2>&1");
        return true;
    }

    void Key(const std::string& keys) { x_.Run("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1"); }

    CapturePicture WindowPicture(uint32_t scale) {
        return [this, scale](std::vector<uint8_t>* rgb) {
            return CaptureWindow(x_, window_, kWidth * scale, kHeight * scale, rgb);
        };
    }

    // The frame shown once the picture has stopped changing, or -1.
    int32_t StillFrame(const TestMovie& movie, uint32_t scale, Doubling doubling) {
        std::vector<uint8_t> still;
        if (!StillPicture(WindowPicture(scale), &still)) return -1;
        int32_t frame = ShownFrame(movie, still, scale, depth_, doubling);
        if (frame < 0) ADD_FAILURE() << DescribeDifference(movie, still, scale, depth_, doubling);
        return frame;
    }

    // Waits until the window shows `wanted`; every picture on the way must
    // be one of the frames in `allowed`.
    bool WaitForFrame(const TestMovie& movie, uint32_t scale, Doubling doubling, int32_t wanted,
                      const std::vector<int32_t>& allowed) {
        auto frameOf = [&](const std::vector<uint8_t>& rgb) { return ShownFrame(movie, rgb, scale, depth_, doubling); };
        return ::WaitForFrame(WindowPicture(scale), frameOf, wanted, allowed, "the window");
    }

    bool WaitForRepaint(const TestMovie& movie, uint32_t scale, Doubling doubling, int32_t wanted) {
        std::vector<uint8_t> shown;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (!CaptureWindow(x_, window_, kWidth * scale, kHeight * scale, &shown)) return false;
            if (ShownFrame(movie, shown, scale, depth_, doubling) == wanted ||
                ShownFrame(movie, shown, scale, depth_, Doubling::Plain) == wanted)
                return true;
            Pause(100);
        }
        return false;
    }

    // The frame as quorbdump writes it (a palettised PNG), widened to red,
    // green, blue at the window's scale by ImageMagick; empty without
    // quorbdump.
    std::vector<uint8_t> DumpedFrame(const std::string& movie, int32_t frame, uint32_t scale) {
#ifdef QUORB_DUMP_PATH
        std::string dir = TempPath("frames");
        std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && '" QUORB_DUMP_PATH "' frames '" + movie +
                              "' '" + dir + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
        std::string raw = dir + "/frame.rgb";
        command = "convert '" + dir + name + "' -sample " + std::to_string(100 * scale) + "% -depth 8 rgb:'" + raw + "'";
        if (std::system(command.c_str()) != 0) return {};
        std::string bytes = ReadTextFile(raw);
        std::system(("rm -rf '" + dir + "'").c_str());
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
#else
        return {};
#endif
    }

    std::string EndAndReadErrors() {
        int status = 0;
        EXPECT_TRUE(player_.WaitForExit(kStepLimitSeconds, &status)) << "the player did not end";
        std::string errors = ReadTextFile(errors_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", standard error:\n"
                                                                   << errors;
        return errors;
    }

    XSession x_;
    PlayerProcess player_;
    std::string window_, errors_, skipReason_;
    uint32_t depth_ = 24;
};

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
