// One player process on a private X server with its window found and
// focused, and the ways the tests look at what it shows.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "movie_fixture.h"
#include "x_session.h"

constexpr uint32_t kWidth = 96, kHeight = 64;

// One player on one X server, with its window found and focused.
class PlayerOnX : public ::testing::Test {
protected:
    // extra: environment entries that replace the session's own; directory:
    // the folder the player runs in (empty: the test's own).
    bool Launch(uint32_t depth, const std::vector<std::string>& arguments,
                std::map<std::string, std::string> extra = {}, const std::string& directory = "") {
        std::string why;
        if (!x_.Start(depth, &why)) {
            skipReason_ = why;
            return false;
        }
        depth_ = depth;
        errors_ = TempPath("stderr.txt");
        extra.merge(PlayerOnXEnvironment(x_));
        EXPECT_TRUE(player_.Start(arguments, extra, errors_, "/dev/null", directory));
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
        std::vector<uint8_t> rgb = PngPixels(dir + name, scale);
        std::system(("rm -rf '" + dir + "'").c_str());
        return rgb;
#else
        return {};
#endif
    }

    // A PNG file's pixels as red, green, blue at this scale, widened by
    // ImageMagick; empty when it cannot be read.
    std::vector<uint8_t> PngPixels(const std::string& png, uint32_t scale) {
        std::string raw = TempPath("picture.rgb");
        std::string command = "convert '" + png + "' -sample " + std::to_string(100 * scale) + "% -depth 8 rgb:'" + raw + "'";
        std::vector<uint8_t> rgb;
        if (std::system(command.c_str()) == 0) {
            std::string bytes = ReadTextFile(raw);
            rgb.assign(bytes.begin(), bytes.end());
        }
        std::remove(raw.c_str());
        return rgb;
    }

    std::string EndAndReadErrors(int expectedStatus = 0) {
        int status = 0;
        EXPECT_TRUE(player_.WaitForExit(kStepLimitSeconds, &status)) << "the player did not end";
        std::string errors = ReadTextFile(errors_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus)
            << "status " << status << ", standard error:\n"
            << errors;
        return errors;
    }

    XSession x_;
    PlayerProcess player_;
    std::string window_, errors_, skipReason_;
    uint32_t depth_ = 24;
};

