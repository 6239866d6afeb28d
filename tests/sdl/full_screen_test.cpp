// The full-screen kinds of the SDL back-end on a private X server: the whole
// screen against the encoded frames. A mode is 320 x 240 or 320 x 200 at the
// largest whole multiple that fits the 640 x 480 screen (2 for both), centred,
// black around it; a sent frame (the buffer: pitch x height, kind 1 padding
// a short video to 204 rows) lands centred in the mode, the direct kind's
// video at the top-left corner of its display memory. The player window
// stays hidden, the keys typed on the full-screen window reach the player,
// and when it ends the screen is as it was before.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "movie_fixture.h"
#include "x_session.h"

namespace {

constexpr uint32_t kWidth = 96, kHeight = 64, kFrames = 20;
constexpr uint32_t kScreenWidth = 640, kScreenHeight = 480, kModeWidth = 320, kScale = 2;

struct FullScreenCase {
    const char* name;
    uint32_t depth;
    std::vector<std::string> switches;
    uint32_t modeHeight;
    uint32_t originX, originY;  // where the video's top-left corner lands in the mode
    const char* blitter;
};

const FullScreenCase kCases[] = {
    {"FullScreen240", 24, {"/V1"}, 240, (kModeWidth - kWidth) / 2, (240 - 204) / 2, "Display blitter: Full screen 320x240\n"},
    {"FullScreen200", 24, {"/V2", "/B"}, 200, (kModeWidth - kWidth) / 2, (200 - kHeight) / 2,
     "Display blitter: Full screen 320x200\n"},
    {"FullScreenDirect", 24, {"/V2"}, 200, 0, 0, "Display blitter: Full screen 320x200 direct\n"},
    {"FullScreenDirectHighColour", 16, {"/V2"}, 200, 0, 0, "Display blitter: Full screen 320x200 direct\n"},
};

// The whole screen showing frame `index`: black but for the doubled frame
// (the movie's colour 0, which fills the rest of the mode, is black too).
std::vector<uint8_t> ScreenPicture(const TestMovie& movie, uint32_t index, const FullScreenCase& c) {
    std::vector<uint8_t> frame = ExpectedPicture(movie, index, kScale);
    std::vector<uint8_t> screen(size_t(kScreenWidth) * kScreenHeight * 3, 0);
    uint32_t left = (kScreenWidth - kModeWidth * kScale) / 2 + c.originX * kScale;
    uint32_t top = (kScreenHeight - c.modeHeight * kScale) / 2 + c.originY * kScale;
    uint32_t rowBytes = kWidth * kScale * 3;
    for (uint32_t y = 0; y < kHeight * kScale; ++y)
        std::copy(frame.begin() + size_t(y) * rowBytes, frame.begin() + size_t(y + 1) * rowBytes,
                  screen.begin() + (size_t(top + y) * kScreenWidth + left) * 3);
    return screen;
}

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase> {
protected:
    void SetUp() override {
        movie_ = MakeTestMovie(kWidth, kHeight, kFrames, 10, 0);
        for (uint32_t f = 0; f < kFrames; ++f) expected_.push_back(ScreenPicture(movie_, f, GetParam()));
    }

    bool Screen(std::vector<uint8_t>* rgb) { return CaptureWindow(x_, "root", kScreenWidth, kScreenHeight, rgb); }

    int32_t FrameOf(const std::vector<uint8_t>& screen) const {
        for (uint32_t f = 0; f < kFrames; ++f)
            if (SamePicture(screen, expected_[f], depth_)) return int32_t(f);
        return -1;
    }

    // The full-screen window: the player's visible window without a title
    // that covers the screen.
    std::string FindFullScreenWindow() {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit && player_.Running()) {
            std::string ids = x_.Output("xdotool search --onlyvisible --classname '^quorbply$' 2>/dev/null");
            size_t at = 0;
            while (at < ids.size()) {
                size_t end = ids.find('\n', at);
                if (end == std::string::npos) end = ids.size();
                std::string id = ids.substr(at, end - at);
                at = end + 1;
                if (id.empty() || x_.Output("xdotool getwindowname " + id) != "\n") continue;
                std::string geometry = x_.Output("xdotool getwindowgeometry " + id);
                if (geometry.find("Position: 0,0") != std::string::npos &&
                    geometry.find("Geometry: 640x480") != std::string::npos)
                    return id;
            }
            Pause(100);
        }
        return {};
    }

    CapturePicture ScreenCapture() {
        return [this](std::vector<uint8_t>* rgb) { return Screen(rgb); };
    }

    // Waits until the screen shows `wanted`; every picture on the way must
    // be one of the frames in `allowed`.
    bool WaitForFrame(int32_t wanted, const std::vector<int32_t>& allowed) {
        auto frameOf = [this](const std::vector<uint8_t>& rgb) { return FrameOf(rgb); };
        return ::WaitForFrame(ScreenCapture(), frameOf, wanted, allowed, "the screen");
    }

    // The frame on the screen once it has stopped changing, or -1.
    int32_t StillFrame() {
        std::vector<uint8_t> still;
        return StillPicture(ScreenCapture(), &still) ? FrameOf(still) : -1;
    }

    // Waits until the screen shows a frame of the movie other than `other`;
    // that frame, or -1.
    int32_t WaitForAnyFrame(int32_t other) {
        std::vector<uint8_t> shown;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (!Screen(&shown)) return -1;
            int32_t frame = FrameOf(shown);
            if (frame >= 0 && frame != other) return frame;
            Pause(100);
        }
        return -1;
    }

    // Whether the screen stops changing (whatever it shows).
    bool HoldsStill() {
        std::vector<uint8_t> before, after;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        while (std::chrono::steady_clock::now() < limit) {
            if (!Screen(&before)) return false;
            Pause(800);
            if (!Screen(&after)) return false;
            if (before == after) return true;
        }
        return false;
    }

    void Key(const std::string& keys) { x_.Run("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1"); }

    // The X server, the screen as it is without the player, and the player
    // playing the movie in a loop with the case's switches, its full-screen
    // window found.
    bool Launch() {
        const FullScreenCase& c = GetParam();
        std::string error;
        EXPECT_TRUE(WriteMovie(movie_, path_, &error)) << error;
        if (!x_.Start(c.depth, &skipReason_)) return false;
        depth_ = c.depth;
        EXPECT_TRUE(Screen(&before_));
        std::vector<std::string> arguments{path_, "/L", "/S"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_TRUE(player_.Start(arguments, PlayerOnXEnvironment(x_), errors_));
        window_ = FindFullScreenWindow();
        if (window_.empty()) {
            skipReason_ = "SDL video did not open a full-screen window: " + ReadTextFile(errors_);
            return false;
        }
        // The player gives the full-screen window the focus itself.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
        std::string focus;
        while (focus != window_ + "\n" && std::chrono::steady_clock::now() < limit) {
            focus = x_.Output("xdotool getwindowfocus -f 2>/dev/null");
            if (focus != window_ + "\n") Pause(100);
        }
        EXPECT_EQ(focus, window_ + "\n") << "the full-screen window did not take the focus";
        return true;
    }

    // Escape ends the player with status 0; the summary names the kind and
    // the screen is as it was before the player.
    void EndWithEscape(const char* blitter) {
        Key("Escape");
        int status = 0;
        EXPECT_TRUE(player_.WaitForExit(kStepLimitSeconds, &status)) << "the player did not end";
        std::string text = ReadTextFile(errors_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", standard error:\n"
                                                                   << text;
        EXPECT_NE(text.find(blitter), std::string::npos) << text;
        std::vector<uint8_t> after;
        ASSERT_TRUE(Screen(&after));
        EXPECT_TRUE(after == before_) << "the player left something on the screen";
    }

    void TearDown() override { std::remove(path_.c_str()); }

    XSession x_;
    PlayerProcess player_;
    TestMovie movie_;
    std::vector<std::vector<uint8_t>> expected_;
    std::vector<uint8_t> before_;
    std::string path_ = TempPath("movie.Qrb"), errors_ = TempPath("stderr.txt"), window_, skipReason_;
    uint32_t depth_ = 24;
};

// Shown full screen exactly where the mode puts the frame; space holds it,
// Enter steps one frame, a window mapped again is drawn again; Escape ends
// the player, whose summary names the kind, and leaves the screen as it was.
TEST_P(FullScreenTest, ShowsTheFrameWhereTheModePutsItAndStepsWhilePaused) {
    const FullScreenCase& c = GetParam();
    if (!Launch()) GTEST_SKIP() << skipReason_;
    EXPECT_EQ(x_.Output(std::string("xdotool search --onlyvisible --name ") + kPlayerTitlePattern + " 2>/dev/null"), "")
        << "the player window is shown beside the full-screen one";
    ASSERT_GE(WaitForAnyFrame(-1), 0) << "the screen never showed a frame where the mode puts it";

    Key("space");
    int32_t paused = StillFrame();
    ASSERT_GE(paused, 0) << "the paused screen shows no frame of the movie where the mode puts it";
    int32_t next = (paused + 1) % int32_t(kFrames);
    Key("Return");
    EXPECT_TRUE(WaitForFrame(next, {paused, next})) << "Enter did not step to frame " << next;
    EXPECT_EQ(StillFrame(), next) << "the step did not hold";

    // Unmapped, the window loses its pixels and the focus; mapped and
    // focused again, it must show the same picture.
    x_.Run("xdotool windowunmap --sync " + window_ + " windowmap --sync " + window_ + " windowfocus --sync " +
           window_ + " >/dev/null 2>&1");
    EXPECT_TRUE(WaitForFrame(next, {-1, next})) << "the full-screen window was not drawn again";

    EndWithEscape(c.blitter);
}

// Playing on, the video stops while another program's window has the
// focus (the full-screen buffer is inactive) and goes on once the
// full-screen window has it back.
TEST_P(FullScreenTest, HoldsWhileAnotherWindowHasTheFocus) {
    if (!x_.ToolInstalled("xmessage")) GTEST_SKIP() << "xmessage is not installed";
    if (!Launch()) GTEST_SKIP() << skipReason_;
    int32_t first = WaitForAnyFrame(-1);
    ASSERT_GE(first, 0) << "the screen never showed a frame where the mode puts it";
    ASSERT_GE(WaitForAnyFrame(first), 0) << "the video does not play";

    // In the screen's bottom-right corner, off every frame.
    PlayerProcess other;
    ASSERT_TRUE(other.StartProgram({"xmessage", "-name", "quorb_other", "-geometry", "+580+450", "other"},
                                   {{"DISPLAY", x_.Display()}}, "/dev/null"));
    std::string id;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kStepLimitSeconds);
    while (id.empty() && std::chrono::steady_clock::now() < limit) {
        id = x_.Output("xdotool search --onlyvisible --classname '^quorb_other$' 2>/dev/null | head -n 1");
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        if (id.empty()) Pause(100);
    }
    ASSERT_FALSE(id.empty()) << "the other program's window did not appear";
    x_.Run("xdotool windowfocus --sync " + id + " >/dev/null 2>&1");
    EXPECT_TRUE(HoldsStill()) << "the video went on without the focus";
    other.Kill();
    // Gone, the other window leaves the focus with nobody: still held, and
    // the full-screen window drawn again where it was covered.
    int32_t held = StillFrame();
    EXPECT_GE(held, 0) << "no frame of the movie once the other window went";

    x_.Run("xdotool windowfocus --sync " + window_ + " >/dev/null 2>&1");
    EXPECT_GE(WaitForAnyFrame(held), 0) << "the video did not go on with the focus back";
    EndWithEscape(GetParam().blitter);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullScreenTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FullScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
