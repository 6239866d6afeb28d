// The Linux player as a command-line program: its exit status, --help and
// --version, the switch values it refuses, any number of files and long
// names from the arguments, and the line it writes for a damaged file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "headless_player.h"
#include "movie_fixture.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

// Bytes of an encoded movie, changed by `edit` before they are written.
std::string WriteEditedMovie(const TestMovie& movie, const std::string& path,
                             void (*edit)(std::vector<uint8_t>* bytes)) {
    quorbenc::EncodedFile file;
    std::string error;
    if (!quorbenc::EncodeFile(movie.input, &file, &error)) return error;
    if (edit) edit(&file.bytes);
    if (!quorbenc::WriteFileBytes(path.c_str(), file.bytes, &error)) return error;
    return "";
}

// Cut after the header, the tables and about half the frames.
void CutInHalf(std::vector<uint8_t>* bytes) { bytes->resize(bytes->size() / 2); }

// A header frame time of 70 seconds (the header counts milliseconds).
void SeventySecondFrames(std::vector<uint8_t>* bytes) {
    uint32_t ms = 70000;
    for (int i = 0; i < 4; ++i) (*bytes)[16 + i] = uint8_t(ms >> (8 * i));
}

struct StatusCase {
    const char* name;
    std::vector<std::string> arguments;  // "good", "cut", "slow" and "missing" stand for files made here
    int status;
    const char* errors;  // a text standard error must hold, or null
    const char* output;  // a text standard output must hold, or null
};

const StatusCase kStatusCases[] = {
    {"GoodFile", {"good"}, 0, nullptr, nullptr},
    {"MissingFile", {"missing"}, 1, "Error opening file: ", nullptr},
    {"DamagedFile", {"cut"}, 1, "cut short or unreadable at frame ", nullptr},
    {"SecondOfTwoMissing", {"good", "missing"}, 1, "Error opening file: ", nullptr},
    {"UnknownSwitch", {"good", "--bogus"}, 2, "SYNTAX: QuorbPly", nullptr},
    {"SwitchLeftOver", {"good", "/T"}, 2, "SYNTAX: QuorbPly", nullptr},
    {"NoFileAtAll", {"/S"}, 2, "SYNTAX: QuorbPly", nullptr},
    {"Help", {"good", "--help"}, 0, nullptr, "SYNTAX: QuorbPly"},
    {"ShortHelp", {"-h"}, 0, nullptr, "Exit status: 0 all files played"},
    {"Version", {"--version"}, 0, nullptr, "quorbply (QuorbPlay) 3.1r\n"},
    {"WidthZero", {"good", "/W0"}, 2, "/W takes a width from 1 to 16384 pixels", nullptr},
    {"WidthTooLarge", {"good", "-w16385", "-h100"}, 2, "/W takes a width from 1 to 16384 pixels", nullptr},
    {"HeightNegative", {"good", "/H-5"}, 2, "/H takes a height from 1 to 16384 pixels", nullptr},
    {"LargestSizeKept", {"good", "/W16384", "/H1", "/F"}, 0, nullptr, nullptr},
    {"FrameTimeTooLong", {"good", "/F-6000001"}, 2, "a frame would last more than 60 seconds", nullptr},
    {"FileFrameTimeTooLong", {"slow"}, 1, "has frames of 70.0 seconds, more than 60.", nullptr},
};

class ExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, StatusAndMessagesTellWhatHappened) {
    const StatusCase& c = GetParam();
    TestMovie movie = MakeTestMovie(32, 16, 10, 100, 0);
    AddNoiseTrack(&movie, 11025, true);
    std::string good = TempPath("good.Qrb"), cut = TempPath("cut.Qrb"), slow = TempPath("slow.Qrb");
    std::string missing = TempPath("missing.Qrb"), sound = TempPath("sound.raw");
    ASSERT_EQ("", WriteEditedMovie(movie, good, nullptr));
    ASSERT_EQ("", WriteEditedMovie(movie, cut, CutInHalf));
    ASSERT_EQ("", WriteEditedMovie(movie, slow, SeventySecondFrames));
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(a == "good" ? good : a == "cut" ? cut : a == "slow" ? slow : a == "missing" ? missing : a);

    Played played = PlayHeadless(arguments, sound);
    EXPECT_TRUE(EndedWith(played, c.status)) << "status " << played.status << "\n" << played.errors;
    if (c.errors) {
        EXPECT_NE(played.errors.find(c.errors), std::string::npos) << played.errors;
    }
    if (c.output) {
        EXPECT_NE(played.output.find(c.output), std::string::npos) << played.output;
    }
    for (const std::string& path : {good, cut, slow, sound}) std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The damage line names the file and the frame, once, on the terminal.
TEST(DamagedFile, OneLineNamesTheFileAndTheFrame) {
    TestMovie movie = MakeTestMovie(96, 64, 40, 100, 0);
    std::string cut = TempPath("cut.Qrb"), sound = TempPath("sound.raw");
    ASSERT_EQ("", WriteEditedMovie(movie, cut, CutInHalf));
    Played played = PlayHeadless({cut}, sound);
    EXPECT_TRUE(EndedWith(played, 1)) << played.errors;
    std::string prefix = "quorbply: " + cut + ": cut short or unreadable at frame ";
    size_t at = played.errors.find(prefix);
    ASSERT_NE(at, std::string::npos) << played.errors;
    EXPECT_EQ(played.errors.find(prefix, at + 1), std::string::npos) << "more than one line";
    unsigned frame = 0, frames = 0;
    ASSERT_EQ(2, std::sscanf(played.errors.c_str() + at + prefix.size(), "%u of %u", &frame, &frames));
    EXPECT_EQ(frames, 40u);
    // Half the bytes hold some frames, never all of them.
    EXPECT_GT(frame, 1u);
    EXPECT_LT(frame, 40u);
    std::remove(cut.c_str());
    std::remove(sound.c_str());
}

// 300 names on one command line play in order: only the last is missing, so
// its message shows that all before it were opened; blanks stay inside names.
TEST(ManyFiles, ThreeHundredNamesPlayInOrder) {
    TestMovie movie = MakeTestMovie(16, 8, 1, 100, 0);
    fs::path folder = TempPath("many");
    fs::create_directories(folder);
    std::vector<std::string> arguments;
    for (int i = 0; i < 300; ++i) {
        std::string path = (folder / ("clip number " + std::to_string(i) + ".Qrb")).string();
        if (i < 299) {
            ASSERT_EQ("", WriteEditedMovie(movie, path, nullptr));
        }
        arguments.push_back(path);
        if (i == 150) arguments.push_back(",");
    }
    Played played = PlayHeadless(arguments, TempPath("sound.raw"));
    EXPECT_TRUE(EndedWith(played, 1)) << played.errors;
    EXPECT_NE(played.errors.find("Error opening file: " + arguments.back() + "."), std::string::npos)
        << played.errors.substr(0, 2000);
    EXPECT_EQ(played.errors.find("SYNTAX"), std::string::npos);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::remove(TempPath("sound.raw").c_str());
}

// A name as long as a path may be: components of 200 characters down to
// about 4000 in all.
TEST(ManyFiles, NameAsLongAsAPathPlays) {
    TestMovie movie = MakeTestMovie(16, 8, 2, 100, 0);
    fs::path top = TempPath("deep");
    fs::path folder = top;
    while (folder.string().size() < 3800) folder /= std::string(200, 'd');
    fs::create_directories(folder);
    std::string path = (folder / "clip.Qrb").string();
    ASSERT_GT(path.size(), 3800u);
    ASSERT_EQ("", WriteEditedMovie(movie, path, nullptr));
    Played played = PlayHeadless({path, "/S"}, TempPath("sound.raw"));
    EXPECT_TRUE(EndedNormally(played)) << played.errors.substr(0, 500);
    EXPECT_NE(played.errors.find("Total frames played: 2"), std::string::npos);
    std::error_code ignored;
    fs::remove_all(top, ignored);
    std::remove(TempPath("sound.raw").c_str());
}

}  // namespace
