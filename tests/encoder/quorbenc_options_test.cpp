/*
 * Runs ParseOptions on command lines given as word lists and checks the options or the error text
 * that comes back. Parse turns the words into an argv; the tests cover the defaults, refused
 * command lines and the conversion of a frame rate to its stored field.
 */
#include <gtest/gtest.h>

#include "tools/quorbenc/options.h"

namespace {

// Takes the words by value because argv needs writable char pointers; they point into this copy
// and hold only for the call.
bool Parse(std::vector<std::string> words, EncodeOptions* options, std::string* error) {
    std::vector<char*> argv;
    static std::string program = "quorbenc";
    argv.push_back(program.data());
    for (std::string& w : words) argv.push_back(w.data());
    return ParseOptions(int(argv.size()), argv.data(), options, error);
}

TEST(QuorbencOptions, DemoCommandHasItsDefaults) {
    // Size, frame rate, tracks and sound format are not on this command line, so the values
    // checked below are the defaults.
    EncodeOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--synthetic", "sprites", "--sound", "tone", "demo/demo.Qrb"}, &o, &error)) << error;
    EXPECT_EQ(o.output, "demo/demo.Qrb");
    EXPECT_TRUE(o.synthetic);
    EXPECT_EQ(o.width, 320u);
    EXPECT_EQ(o.height, 240u);
    EXPECT_EQ(o.frameRateField, -6666);
    EXPECT_TRUE(o.syntheticSound);
    EXPECT_EQ(o.tracks, 1u);
    EXPECT_EQ(o.soundRate, 22050u);
    EXPECT_EQ(o.soundBits, 16u);
    EXPECT_EQ(o.soundChannels, 2u);
    EXPECT_FALSE(o.plainSound);
    EXPECT_EQ(o.quantiseSpeed, 6u);
    // Only leaving the option out gives 0, since --threads 0 is refused in the next test.
    EXPECT_EQ(o.threads, 0u);  // one per processor
    EncodeOptions fast;
    ASSERT_TRUE(Parse({"--quantise-speed", "10", "a.png", "o.Qrb"}, &fast, &error)) << error;
    EXPECT_EQ(fast.quantiseSpeed, 10u);
}

TEST(QuorbencOptions, WrongCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string> words;
        const char* says;
    };
    // A lone word counts as the output, hence "no frames" for out.Qrb. A rate of 0 is refused here
    // together with sound, while FrameRateField accepts it without.
    const Case kCases[] = {
        {{"--synthetic", "sprites"}, "no output"},
        {{"out.Qrb"}, "no frames"},
        {{}, "no output"},
        {{"--synthetic", "plasma", "o.Qrb"}, "plasma"},
        {{"--synthetic", "noise", "--size", "3x3", "o.Qrb"}, "--size"},
        {{"--synthetic", "noise", "--tracks"}, "needs a value"},
        {{"--synthetic", "noise", "--sound", "tone", "--tracks", "8", "o.Qrb"}, "--tracks"},
        {{"--synthetic", "noise", "--sound", "tone", "--fps", "0", "o.Qrb"}, "frame rate"},
        {{"--synthetic", "noise", "--loud", "o.Qrb"}, "unknown option --loud"},
        {{"a.png", "--synthetic", "noise", "o.Qrb"}, "not both"},
        {{"a.png", "--quantise-speed", "11", "o.Qrb"}, "--quantise-speed wants 1 to 10"},
        {{"a.png", "--quantise-speed", "0", "o.Qrb"}, "--quantise-speed wants 1 to 10"},
        {{"a.png", "--threads", "0", "o.Qrb"}, "--threads wants 1 to 16"},
        {{"a.png", "--threads", "17", "o.Qrb"}, "--threads wants 1 to 16"},
    };
    for (const Case& c : kCases) {
        EncodeOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.words, &o, &error));
        // Looks for a part of the message, so its other wording is free to change.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.says << ": " << error;
    }
}

TEST(QuorbencOptions, FrameRateField) {
    struct Case {
        const char* fps;
        int32_t field;
    };
    // Whole milliseconds per frame are stored as they are: 1000 / 12.5 = 80. Others become
    // negative hundredths of a millisecond, cut off: 1000 / 15 = 66.666 gives -6666.
    for (const Case& c : {Case{"15", -6666}, Case{"10", 100}, Case{"12.5", 80}, Case{"30", -3333}, Case{"0", 0}}) {
        EncodeOptions o;
        std::string error;
        ASSERT_TRUE(Parse({"--synthetic", "cycle", "--fps", c.fps, "o.Qrb"}, &o, &error)) << error;
        EXPECT_EQ(o.frameRateField, c.field) << c.fps;
    }
}

}  // namespace
