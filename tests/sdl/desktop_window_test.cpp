// The Linux player window on a desktop, on a private X server: resized, it
// shows the picture fitted and centred with black bars (whole multiples
// exactly, pixel for pixel); F11, Alt+Enter and a double click put it over
// the whole screen at the screen's own resolution and back; the on-screen
// display comes over the picture and goes again; a file dropped on the
// window plays next. The player is paused wherever a picture is compared.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "movie_fixture.h"
#include "x_session.h"

namespace {

constexpr uint32_t kFrames = 20;

// Where a movie's frame lies in a captured picture.
struct Layout {
    uint32_t width, height;  // the picture captured
    uint32_t left, top;      // the frame's top-left corner in it
    uint32_t scale;
};

// Black, with the frame scaled by nearest neighbour where the layout puts it.
std::vector<uint8_t> FramePicture(const TestMovie& movie, uint32_t frame, const Layout& at) {
    std::vector<uint8_t> scaled = ExpectedPicture(movie, frame, at.scale);
    std::vector<uint8_t> picture(size_t(at.width) * at.height * 3, 0);
    size_t rowBytes = size_t(movie.width) * at.scale * 3;
    for (uint32_t y = 0; y < movie.height * at.scale; ++y)
        std::copy(scaled.begin() + y * rowBytes, scaled.begin() + (y + 1) * rowBytes,
                  picture.begin() + (size_t(at.top + y) * at.width + at.left) * 3);
    return picture;
}

class DesktopWindow : public ::testing::Test {
protected:
    // The X server and the player with the movie; its window found and focused.
    bool Launch(uint32_t depth, const TestMovie& movie, const std::vector<std::string>& switches,
                const std::map<std::string, std::string>& extra = {}, uint32_t screenWidth = 640,
                uint32_t screenHeight = 480) {
        std::string error;
        EXPECT_TRUE(WriteMovie(movie, path_, &error)) << error;
        if (!x_.Start(depth, &skipReason_, screenWidth, screenHeight)) return false;
        depth_ = depth;
        std::map<std::string, std::string> environment = PlayerOnXEnvironment(x_);
        for (const auto& [name, value] : extra) environment[name] = value;
        for (auto it = environment.begin(); it != environment.end();)
            it = it->second.empty() ? environment.erase(it) : std::next(it);
        std::vector<std::string> arguments{path_};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        EXPECT_TRUE(player_.Start(arguments, environment, errors_));
        if (!Refind()) {
            skipReason_ = "SDL video did not open a window: " + ReadTextFile(errors_);
            return false;
        }
        return true;
    }

    // The player window again (a renderer may have given it a new X
    // window), with the focus.
    bool Refind() {
        window_ = FindPlayerWindow(x_);
        if (window_.empty()) return false;
        // Bounded: a window made anew meanwhile never takes the focus.
        x_.Run("timeout " + std::to_string(kStepLimitSeconds) + " xdotool windowfocus --sync " + window_ +
               " >/dev/null 2>&1");
        return true;
    }

    void Key(const std::string& keys) { x_.Run("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1"); }

    bool Resize(uint32_t width, uint32_t height) {
        // Bounded: the window may be made anew while xdotool waits on it.
        x_.Run("timeout " + std::to_string(kStepLimitSeconds) + " xdotool windowsize --sync " + window_ + " " + std::to_string(width) + " " + std::to_string(height) +
               " >/dev/null 2>&1");
        return Refind();
    }

    CapturePicture Capture(const std::string& window, const Layout& at) {
        return [this, window, at](std::vector<uint8_t>* rgb) {
            return CaptureWindow(x_, window, at.width, at.height, rgb);
        };
    }

    // The player window, found again when it is gone: an OpenGL renderer
    // makes it anew.
    CapturePicture PlayerCapture(const Layout& at) {
        return [this, at](std::vector<uint8_t>* rgb) {
            if (CaptureWindow(x_, window_, at.width, at.height, rgb)) return true;
            return Refind() && CaptureWindow(x_, window_, at.width, at.height, rgb);
        };
    }

    int32_t FrameIn(const TestMovie& movie, const std::vector<uint8_t>& shown, const Layout& at) const {
        for (uint32_t f = 0; f < kFrames; ++f)
            if (SamePicture(shown, FramePicture(movie, f, at), depth_)) return int32_t(f);
        return -1;
    }

    // The frame a still picture shows as the layout says, once there is
    // one (the on-screen display may cover it for a while); -1 when none
    // comes before the limit.
    int32_t WaitForStillFrame(const TestMovie& movie, const CapturePicture& capture, const Layout& at) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        std::vector<uint8_t> still;
        while (std::chrono::steady_clock::now() < limit) {
            if (!StillPicture(capture, &still)) return -1;
            int32_t frame = FrameIn(movie, still, at);
            if (frame >= 0) return frame;
            Pause(200);
        }
        return -1;
    }

    int32_t WaitForStillFrame(const TestMovie& movie, const Layout& at) {
        return WaitForStillFrame(movie, PlayerCapture(at), at);
    }

    // Polls until the window shows a frame of the movie.
    bool ShowsAFrameOf(const TestMovie& movie, const Layout& at) {
        std::vector<uint8_t> shown;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (!CaptureWindow(x_, window_, at.width, at.height, &shown)) return false;
            if (FrameIn(movie, shown, at) >= 0) return true;
            Pause(100);
        }
        return false;
    }

    // Escape ends the player with this exit status (1: a file could not be opened).
    void EndWithEscape(int exitStatus = 0) {
        Key("Escape");
        int status = 0;
        EXPECT_TRUE(player_.WaitForExit(kStepLimitSeconds, &status)) << "the player did not end";
        errorText_ = ReadTextFile(errors_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitStatus)
            << "status " << status << ", standard error:\n"
            << errorText_;
    }

    void TearDown() override {
        std::remove(path_.c_str());
        std::remove(errors_.c_str());
    }

    XSession x_;
    PlayerProcess player_;
    std::string path_ = TempPath("movie.Qrb"), errors_ = TempPath("stderr.txt"), window_, skipReason_, errorText_;
    uint32_t depth_ = 24;
};

struct ResizeCase {
    const char* name;
    uint32_t depth;
    uint32_t width, height;  // the window's new size
    uint32_t left, top;      // where the three-times picture lands
    const char* renderer;    // SDL_RENDER_DRIVER, or empty for the player's choice
};

// 96 x 64 at three times is 288 x 192: alone, in a wider window with bars
// left and right, in a taller one with bars above and below. On the test's
// X server OpenGL is drawn by the processor and the player takes SDL's
// software renderer; asked for, it draws through OpenGL as on a desktop.
const ResizeCase kResizeCases[] = {
    {"ThreeTimes", 24, 288, 192, 0, 0, ""},
    {"Wider", 24, 480, 192, 96, 0, ""},
    {"TallerHighColour", 16, 288, 400, 0, 104, ""},
    {"WiderHighColour", 16, 480, 192, 96, 0, ""},
    {"WiderThroughOpenGl", 24, 480, 192, 96, 0, "opengl"},
    {"TallerHighColourThroughOpenGl", 16, 288, 400, 0, 104, "opengl"},
};

class ResizeTest : public DesktopWindow, public ::testing::WithParamInterface<ResizeCase> {};

// The resized window shows the paused frame fitted exactly; back at its
// first size it shows it pixel for pixel as before.
TEST_P(ResizeTest, ShowsTheFrameFittedWithBlackBarsAndGoesBack) {
    const ResizeCase& c = GetParam();
    TestMovie movie = MakeTestMovie(96, 64, kFrames, 10, 0);
    // In the top-left corner, so that the larger window stays on the screen.
    if (!Launch(c.depth, movie, {"/L", "/X0", "/Y0"}, {{"SDL_RENDER_DRIVER", c.renderer}})) GTEST_SKIP() << skipReason_;
    Key("space");
    const Layout single{96, 64, 0, 0, 1};
    int32_t held = WaitForStillFrame(movie, single);
    ASSERT_GE(held, 0) << "the paused window shows no frame";

    ASSERT_TRUE(Resize(c.width, c.height)) << "the window went away";
    EXPECT_EQ(WaitForStillFrame(movie, Layout{c.width, c.height, c.left, c.top, 3}), held)
        << "the resized window does not show the frame three times over with black bars";

    ASSERT_TRUE(Resize(96, 64)) << "the window went away";
    EXPECT_EQ(WaitForStillFrame(movie, single), held) << "back at its size the window differs";
    EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Shapes, ResizeTest, ::testing::ValuesIn(kResizeCases),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

struct BetweenMultiplesCase {
    const char* name;
    const char* scale;  // QUORB_SCALE, or empty
    bool blended;       // colours between the frame's own appear
};

const BetweenMultiplesCase kBetweenMultiplesCases[] = {
    {"Smooth", "", true},
    {"NearestWhenAsked", "nearest", false},
};

class BetweenMultiplesTest : public DesktopWindow, public ::testing::WithParamInterface<BetweenMultiplesCase> {};

// At one and a half times the picture is smoothed, with colours the frame
// does not have; with QUORB_SCALE=nearest every pixel keeps one of its own.
TEST_P(BetweenMultiplesTest, SmoothUnlessNearestIsAskedFor) {
    const BetweenMultiplesCase& c = GetParam();
    TestMovie movie = MakeTestMovie(96, 64, kFrames, 10, 0);
    if (!Launch(24, movie, {"/L", "/X0", "/Y0"}, {{"QUORB_SCALE", c.scale}})) GTEST_SKIP() << skipReason_;
    Key("space");
    const Layout single{96, 64, 0, 0, 1};
    int32_t held = WaitForStillFrame(movie, single);
    ASSERT_GE(held, 0) << "the paused window shows no frame";
    std::vector<uint8_t> frame = FramePicture(movie, uint32_t(held), single), shown;
    std::set<uint32_t> own;
    for (size_t i = 0; i < frame.size(); i += 3) own.insert(uint32_t(frame[i]) << 16 | frame[i + 1] << 8 | frame[i + 2]);

    ASSERT_TRUE(Resize(144, 96));
    ASSERT_TRUE(StillPicture(Capture(window_, Layout{144, 96, 0, 0, 1}), &shown));
    size_t foreign = 0;
    for (size_t i = 0; i < shown.size(); i += 3)
        foreign += own.count(uint32_t(shown[i]) << 16 | shown[i + 1] << 8 | shown[i + 2]) == 0;
    if (c.blended)
        EXPECT_GT(foreign, 0u) << "nothing was smoothed";
    else
        EXPECT_EQ(foreign, 0u) << "colours the frame does not have";
    EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Scales, BetweenMultiplesTest, ::testing::ValuesIn(kBetweenMultiplesCases),
                         [](const ::testing::TestParamInfo<BetweenMultiplesCase>& info) {
                             return std::string(info.param.name);
                         });

struct ToggleCase {
    const char* name;
    uint32_t depth;
    const char* how;  // xdotool's words, or "double click"
};

const ToggleCase kToggleCases[] = {
    {"F11", 24, "F11"},
    {"AltEnter", 24, "alt+Return"},
    {"DoubleClick", 24, "double click"},
    {"F11HighColour", 16, "F11"},
};

class DesktopFullScreenTest : public DesktopWindow, public ::testing::WithParamInterface<ToggleCase> {
protected:
    void Toggle() {
        std::string how = GetParam().how;
        if (how == "double click")
            x_.Run("xdotool mousemove --window " + window_ + " 20 20 click --repeat 2 --delay 60 1 >/dev/null 2>&1");
        else
            Key(how);
    }
};

// 160 x 120 on 1280 x 1024 fits eight times over: 1280 x 960 with black
// bars of 32 rows above and below, covering the whole screen; toggled
// again, the window is back where and as large as it was.
TEST_P(DesktopFullScreenTest, CoversTheScreenWithTheFittedFrameAndComesBack) {
    TestMovie movie = MakeTestMovie(160, 120, kFrames, 10, 0);
    // A loaded machine may take its time between the two clicks.
    if (!Launch(GetParam().depth, movie, {"/L"}, {{"SDL_MOUSE_DOUBLE_CLICK_TIME", "2000"}}, 1280, 1024))
        GTEST_SKIP() << skipReason_;
    Key("space");
    const Layout single{160, 120, 0, 0, 1};
    int32_t held = WaitForStillFrame(movie, single);
    ASSERT_GE(held, 0) << "the paused window shows no frame";
    std::string before = x_.Output("xdotool getwindowgeometry " + window_);

    Toggle();
    const Layout screen{1280, 1024, 0, 32, 8};
    EXPECT_EQ(WaitForStillFrame(movie, Capture("root", screen), screen), held)
        << "the screen is not covered with the frame eight times over";

    ASSERT_TRUE(Refind());
    Toggle();
    ASSERT_TRUE(Refind());
    EXPECT_EQ(WaitForStillFrame(movie, single), held) << "the window does not show the frame as before";
    std::string after = x_.Output("xdotool getwindowgeometry " + window_);
    // The X id may be new; the place and size are what counts.
    EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')));
    EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Toggles, DesktopFullScreenTest, ::testing::ValuesIn(kToggleCases),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

struct OnScreenCase {
    const char* name;
    uint32_t width, height;  // the window's size; 0 keeps the placed one
    uint32_t scale;
};

const OnScreenCase kOnScreenCases[] = {
    {"AtThePlacedSize", 0, 0, 1},
    {"ScaledThreeTimes", 480, 360, 3},
};

class OnScreenDisplayTest : public DesktopWindow, public ::testing::WithParamInterface<OnScreenCase> {};

// Pausing shows the display, which then goes; `o` shows it again over the
// lower part of the picture only, and it goes again, leaving the frame.
TEST_P(OnScreenDisplayTest, ComesOverTheLowerPictureAndGoes) {
    const OnScreenCase& c = GetParam();
    TestMovie movie = MakeTestMovie(160, 120, kFrames, 10, 0);
    if (!Launch(24, movie, {"/L", "/X0", "/Y0"}, {{"QUORB_NO_OSD", ""}})) GTEST_SKIP() << skipReason_;
    if (c.width) {
        ASSERT_TRUE(Resize(c.width, c.height));
    }
    const Layout at{160 * c.scale, 120 * c.scale, 0, 0, c.scale};
    Key("space");
    int32_t held = WaitForStillFrame(movie, at);
    ASSERT_GE(held, 0) << "the paused window never shows the frame alone";
    std::vector<uint8_t> frame = FramePicture(movie, uint32_t(held), at), shown;

    Key("o");
    bool appeared = false;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (!appeared && std::chrono::steady_clock::now() < limit) {
        ASSERT_TRUE(CaptureWindow(x_, window_, at.width, at.height, &shown));
        size_t upperHalf = size_t(at.width) * (at.height / 2) * 3;
        ASSERT_TRUE(std::equal(frame.begin(), frame.begin() + upperHalf, shown.begin()))
            << "the display covers the upper half of the picture";
        appeared = !SamePicture(shown, frame, 24);
    }
    EXPECT_TRUE(appeared) << "o did not show the display";
    EXPECT_EQ(WaitForStillFrame(movie, at), held) << "the display did not go";
    EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Sizes, OnScreenDisplayTest, ::testing::ValuesIn(kOnScreenCases),
                         [](const ::testing::TestParamInfo<OnScreenCase>& info) { return std::string(info.param.name); });

// With QUORB_NO_OSD=1 neither the pause nor `o` puts anything over the
// frame: every picture from the key on to past the display's time is it.
TEST_F(DesktopWindow, NoOnScreenDisplayWhenTurnedOff) {
    TestMovie movie = MakeTestMovie(160, 120, kFrames, 10, 0);
    if (!Launch(24, movie, {"/L"})) GTEST_SKIP() << skipReason_;
    const Layout at{160, 120, 0, 0, 1};
    Key("space");
    int32_t held = WaitForStillFrame(movie, at);
    ASSERT_GE(held, 0);
    std::vector<uint8_t> frame = FramePicture(movie, uint32_t(held), at), shown;
    Key("o");
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(CaptureWindow(x_, window_, at.width, at.height, &shown));
        EXPECT_TRUE(SamePicture(shown, frame, 24)) << "something came over the frame";
        Pause(250);
    }
    EndWithEscape();
}

// Dropped on the window: a file that cannot be opened and then a movie.
// The playing file ends its pass, the first gives the usual message and
// the second plays.
TEST_F(DesktopWindow, DroppedFilesPlayNextInTheOrderDropped) {
#ifndef QUORB_DROP_INJECTOR_PATH
    GTEST_SKIP() << "no drop injector";
#else
    TestMovie first = MakeTestMovie(96, 64, kFrames, 20, 0), second = MakeTestMovie(96, 64, kFrames, 10, 1);
    std::string secondPath = TempPath("second.Qrb"), missing = TempPath("missing.Qrb"), list = TempPath("drops"),
                error;
    ASSERT_TRUE(WriteMovie(second, secondPath, &error)) << error;
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::map<std::string, std::string> extra{
        {"QUORB_TEST_DROP_LIST", list},
        {"LD_PRELOAD", QUORB_DROP_INJECTOR_PATH},
        // The injector comes before the sanitizer's run time, which is fine here.
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    if (!Launch(24, first, {"/L"}, extra)) GTEST_SKIP() << skipReason_;
    const Layout at{96, 64, 0, 0, 1};
    ASSERT_TRUE(ShowsAFrameOf(first, at)) << "the first movie never played";

    {
        std::ofstream out(list + ".new");
        out << missing << "\n" << secondPath << "\n";
    }
    ASSERT_EQ(std::rename((list + ".new").c_str(), list.c_str()), 0);
    EXPECT_TRUE(ShowsAFrameOf(second, at)) << "the dropped movie never played";
    EndWithEscape(1);
    EXPECT_NE(errorText_.find("Error opening file: " + missing + "."), std::string::npos) << errorText_;
    std::remove(secondPath.c_str());
    std::remove(list.c_str());
#endif
}

}  // namespace
