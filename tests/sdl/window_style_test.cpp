// The /I window styles on Linux, as far as SDL can take them: without a
// caption (/I2, /I3, /I4) the window asks the window manager for no
// decorations at all; with one (no switch, /I1) it keeps the manager's
// frame. The thin border and the dialog frame have no SDL counterpart, so
// /I1 looks like the normal window. Read from the window's Motif hints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "movie_fixture.h"
#include "player_on_x.h"

namespace {

struct StyleCase {
    const char* name;
    const char* switchText;  // empty: none
    bool decorated;
};

const StyleCase kStyleCases[] = {
    {"Normal", "", true},   {"ThinBorder", "/I1", true}, {"ThinNoCaption", "/I2", false},
    {"NoCaption", "/I3", false}, {"Nothing", "/I4", false},
};

class WindowStyleTest : public PlayerOnX, public ::testing::WithParamInterface<StyleCase> {
protected:
    // As Launch, with the Motif hints atom made first: SDL sets the hints
    // only where a window manager has made it, and the test server has none.
    bool LaunchWithHintsAtom(const std::vector<std::string>& arguments) {
        std::string why;
        if (!x_.Start(24, &why) || !x_.ToolInstalled("xprop")) {
            skipReason_ = why.empty() ? "xprop is not installed" : why;
            return false;
        }
        x_.Run("xprop -root -f _MOTIF_WM_HINTS 32c -set _MOTIF_WM_HINTS 0 >/dev/null 2>&1");
        errors_ = TempPath("stderr.txt");
        EXPECT_TRUE(player_.Start(arguments, PlayerOnXEnvironment(x_), errors_));
        window_ = FindPlayerWindow(x_);
        if (window_.empty()) {
            skipReason_ = "SDL video did not open a window: " + ReadTextFile(errors_);
            return false;
        }
        return true;
    }
};

TEST_P(WindowStyleTest, DecorationsFollowTheCaption) {
    const StyleCase& c = GetParam();
    TestMovie movie = MakeTestMovie(kWidth, kHeight, 20, 10, 0);
    std::string path = TempPath("movie.Qrb"), error;
    ASSERT_TRUE(WriteMovie(movie, path, &error)) << error;
    std::vector<std::string> arguments{path, "/L"};
    if (*c.switchText) arguments.push_back(c.switchText);
    if (!LaunchWithHintsAtom(arguments)) GTEST_SKIP() << skipReason_;
    // Flags 2 (decorations given), then the decorations: 1 all, 0 none.
    std::string hints = x_.Output("xprop -id " + window_ + " _MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0, decorations = 9;
    size_t at = hints.find("= ");
    ASSERT_NE(at, std::string::npos) << hints;
    ASSERT_EQ(std::sscanf(hints.c_str() + at, "= 0x%x, 0x%x, 0x%x", &flags, &functions, &decorations), 3) << hints;
    EXPECT_TRUE(flags & 2) << hints;
    EXPECT_EQ(decorations != 0, c.decorated) << hints;
    Key("Escape");
    EndAndReadErrors();
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Styles, WindowStyleTest, ::testing::ValuesIn(kStyleCases),
                         [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

}  // namespace
