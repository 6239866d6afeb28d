// quorbdump export to GIF and Y4M: read back with giflib and a plain Y4M
// reader, every frame equals what the player shows; self-playing programs
// and holder files as input; the failures leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "dump_fixtures.h"
#include "export_readers.h"
#include "tools/quorbselfplay/self_play_copy.h"

using namespace quorbenc;
namespace fs = std::filesystem;

namespace {

// In units of 10 microseconds, so 6666 is 66.66 ms; dividing by 1000 gives the hundredths of a
// second that GIF delays use.
constexpr uint32_t kFrameTime = 6666;  // MakeMovie's 15 frames per second

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names in a folder other than the ones expected: temporary files left.
std::vector<std::string> Leftovers(const std::string& folder, const std::set<std::string>& expected) {
    // Looks at the folder's direct entries only, subfolders included by name. Expected names that
    // are absent are not reported, so tests must check for those themselves.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (!expected.count(name)) names.push_back(name);
    }
    return names;
}

struct Shape {
    const char* name;
    MovieShape shape;
};

// The movies that both the GIF and the Y4M test run through. Each needs at least four frames,
// because the GIF test looks at frames 2 and 3 by index. The 37 x 19 one has edges outside the
// whole blocks and chroma planes that round up.
const std::vector<Shape>& Shapes() {
    static const std::vector<Shape> kShapes = {
        {"palette change", {32, 16, 5, false, HeightScaling::None, {}}},
        {"ring frame", {36, 20, 6, true, HeightScaling::None, {{11025, 8, 1, false}}}},
        {"double height", {32, 12, 4, false, HeightScaling::Double, {}}},
        {"interlace", {40, 16, 4, true, HeightScaling::Interlace, {}}},
        {"odd size", {37, 19, 5, false, HeightScaling::None, {{22050, 16, 2, true}}}},
        {"several tracks", {32, 16, 5, false, HeightScaling::None, {{8000, 8, 2, true}, {16000, 16, 1, false}}}},
    };
    return kShapes;
}

}  // namespace

TEST(QuorbdumpExportGif, EveryFrameExactWithItsDelay) {
    std::string folder = TestFolder();
    for (const Shape& shape : Shapes()) {
        for (bool loopOption : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (loopOption ? " --loop" : ""));
            EncoderInput input = MakeMovie(shape.shape);
            std::string path = folder + "/movie.Qrb", out = folder + "/movie.gif";
            WriteMovie(input, path);
            // Every round writes to the same output name, and export refuses an existing file
            // without --force.
            std::vector<std::string> words = {"export", path, out, "--force"};
            if (loopOption) words.push_back("--loop");
            ToolRun run = RunDump(words);
            ASSERT_EQ(run.status, 0) << run.err;
            // Compares two truths, so the notice must appear when the movie has tracks and must be
            // missing when it has none.
            EXPECT_EQ(run.err.find("sound is left out") != std::string::npos, !shape.shape.tracks.empty()) << run.err;

            GifMovie gif = ReadGif(out);
            ASSERT_EQ(gif.error, "");
            std::vector<ShownPicture> shown = ShownPictures(input);
            EXPECT_EQ(gif.width, shown[0].width);
            EXPECT_EQ(gif.height, shown[0].height);
            // Must hold before the loop, which indexes canvases and delays by the number of shown
            // pictures.
            ASSERT_EQ(gif.canvases.size(), shown.size());
            int total = 0;
            for (size_t f = 0; f < shown.size(); ++f) {
                SCOPED_TRACE(f);
                // Compares whole canvases, so a frame that stores only a part passes only if
                // everything around that part is right as well.
                EXPECT_TRUE(gif.canvases[f] == shown[f].rgb);
                // Each delay ends at the frame clock's time rounded to 10 ms.
                total += gif.delays[f];
                // Checking the running total catches drift that single delays would hide. The
                // totals start (6666 + 500) / 1000 = 7, then 13, then 20, so the delays are 7, 6
                // and 7.
                EXPECT_EQ(total, int(((f + 1) * kFrameTime + 500) / 1000));
            }
            // A ring frame makes the GIF loop even without the option.
            EXPECT_EQ(gif.loops, shape.shape.ringFrame || loopOption);
            // Frame 3 has colours of its own; frame 2 repeats frame 1.
            EXPECT_FALSE(gif.localTable[0]);
            // Frame 3 must bring its own colour table and, as checked below, cover the whole
            // picture, while the repeated frame 2 must store less than that.
            EXPECT_TRUE(gif.localTable[3]);
            EXPECT_LT(gif.areas[2], shown[2].width * shown[2].height);
            EXPECT_EQ(gif.areas[3], shown[3].width * shown[3].height);
            // The folder must hold nothing but the input and the output, so a temporary file left
            // by export would be listed here.
            EXPECT_EQ(Leftovers(folder, {"movie.Qrb", "movie.gif"}), std::vector<std::string>{});
        }
    }
}

TEST(QuorbdumpExportGif, LongFileDelaysDoNotDrift) {
    // 12.5 ms a frame: the delays alternate 1 and 2 hundredths, summing to
    // the clock's time at every frame.
    std::string folder = TestFolder();
    EncoderInput input = MakeMovie({16, 8, 41, false, HeightScaling::None, {}});
    // A negative rate gives the frame time directly, here 1250 units of 10 microseconds.
    // MakeMovie's own rate has to be replaced before the file is written.
    input.settings.frameRate = -1250;
    WriteMovie(input, folder + "/movie.Qrb");
    ASSERT_EQ(RunDump({"export", folder + "/movie.Qrb", folder + "/movie.gif"}).status, 0);
    GifMovie gif = ReadGif(folder + "/movie.gif");
    ASSERT_EQ(gif.delays.size(), 41u);
    int total = 0;
    for (size_t f = 0; f < gif.delays.size(); ++f) {
        total += gif.delays[f];
        // The totals run 1, 3, 4, 5, 6, 8. Rounding each delay by itself would give the same value
        // every time and move away from the clock.
        EXPECT_EQ(total, int(((f + 1) * 1250 + 500) / 1000)) << f;
    }
    // 41 frames take 512.5 ms, and (51250 + 500) / 1000 gives 51.
    EXPECT_EQ(total, 51);
}

// Covers each shape in both chroma layouts, and the WAV file that export puts beside the Y4M when
// the movie has sound.
TEST(QuorbdumpExportY4m, FramesSizesAndSoundBeside) {
    std::string folder = TestFolder();
    for (const Shape& shape : Shapes()) {
        for (bool full : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (full ? " 444" : " 420"));
            EncoderInput input = MakeMovie(shape.shape);
            std::string path = folder + "/movie.Qrb";
            WriteMovie(input, path);
            std::vector<std::string> words = {"export", path, folder + "/movie.y4m", "--force"};
            // Without the option the export is 4:2:0, which the header check below relies on.
            if (full) words.insert(words.end(), {"--chroma", "444"});
            ToolRun run = RunDump(words);
            ASSERT_EQ(run.status, 0) << run.err;
            Y4mMovie y4m = ReadY4m(folder + "/movie.y4m");
            ASSERT_EQ(y4m.error, "");
            std::vector<ShownPicture> shown = ShownPictures(input);
            EXPECT_EQ(y4m.width, shown[0].width);
            EXPECT_EQ(y4m.height, shown[0].height);
            // The rate is written as a fraction, 100000 / 6666 or about 15 frames per second. The
            // spaces on both sides make the whole word match, so 66660 would not pass.
            EXPECT_NE(y4m.header.find(" F100000:6666 "), std::string::npos) << y4m.header;
            EXPECT_NE(y4m.header.find(full ? " C444" : " C420jpeg"), std::string::npos) << y4m.header;
            ASSERT_EQ(y4m.frames.size(), shown.size());
            uint32_t w = shown[0].width, h = shown[0].height;
            // Worked out from the expected size and not from the file's header, so a wrong size in
            // the header cannot make the check agree with itself.
            size_t chroma = full ? size_t(w) * h : size_t((w + 1) / 2) * ((h + 1) / 2);
            for (size_t f = 0; f < shown.size(); ++f) {
                // Stops the test before the slice below could run past a short frame.
                ASSERT_EQ(y4m.frames[f].size(), size_t(w) * h + 2 * chroma);
                // The luma plane comes first in a frame. Only this plane is compared by value;
                // chroma is checked by size alone.
                std::vector<uint8_t> luma(y4m.frames[f].begin(), y4m.frames[f].begin() + long(w) * h);
                EXPECT_TRUE(luma == ExactLuma(shown[f])) << f;
            }

            // The first track, byte for byte as md5 digests it.
            bool sound = !shape.shape.tracks.empty();
            // Holds in both directions: a movie with tracks must have the WAV, and a silent one
            // must not.
            EXPECT_EQ(fs::exists(folder + "/movie.wav"), sound);
            if (sound) {
                std::string wav = ReadFile(folder + "/movie.wav");
                ToolRun md5 = RunDump({"md5", path});
                std::string line;
                // Picks the line that md5 prints for the first track, to compare with a digest
                // made here from the WAV's samples.
                for (const std::string& l : md5.lines)
                    if (l.rfind("track 0 ", 0) == 0) line = l;
                // The samples follow a header of 44 bytes. The check also keeps the unsigned
                // size() - 44 below from wrapping.
                ASSERT_GT(wav.size(), 44u);
                EXPECT_EQ("track 0 audio " + Md5Of(wav.data() + 44, wav.size() - 44) + " bytes " +
                              std::to_string(wav.size() - 44),
                          line);
                const TrackFormat& format = shape.shape.tracks[0];
                // Offsets 22 and 34 of the WAV header are the low bytes of the channel count and
                // the bits per sample, enough for values this small.
                EXPECT_EQ(uint8_t(wav[22]), format.channels);
                EXPECT_EQ(uint8_t(wav[34]), format.bits);
                // Removed because the folder is shared by all rounds: the silent double height
                // movie would otherwise find the ring frame movie's WAV and fail.
                fs::remove(folder + "/movie.wav");
            }
        }
    }
}

TEST(QuorbdumpExportY4m, DashWritesToStandardOutput) {
    std::string folder = TestFolder();
    EncoderInput input = MakeMovie({32, 16, 5, false, HeightScaling::None, {{11025, 8, 1, false}}});
    WriteMovie(input, folder + "/movie.Qrb");
    ToolRun run = RunDump({"export", folder + "/movie.Qrb", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard output must carry the movie and nothing else, since text mixed into it would break
    // the header or a frame marker. The sound notice is therefore expected on standard error.
    Y4mMovie y4m = ParseY4m(run.out);
    ASSERT_EQ(y4m.error, "");
    EXPECT_EQ(y4m.frames.size(), 5u);
    EXPECT_NE(run.err.find("sound is left out"), std::string::npos) << run.err;
    // With '-' the sound is dropped, so no WAV may appear beside the input either.
    EXPECT_EQ(Leftovers(folder, {"movie.Qrb"}), std::vector<std::string>{});
}

TEST(QuorbdumpExportInput, SelfPlayingProgramAndHolderFile) {
    std::string folder = TestFolder();
    EncoderInput input = MakeMovie({32, 16, 5, true, HeightScaling::None, {{11025, 8, 1, false}}});
    std::string plain = folder + "/plain.Qrb";
    WriteMovie(input, plain);
    std::string video = ReadFile(plain);

    // A program with an empty slot, and a self-playing copy of it.
    std::vector<uint8_t> program(3000, 0x90);
    // The slot runs from 1000 to 1224: an 8-byte opening mark, 208 zero bytes and an 8-byte
    // closing mark. The zeros are what makes it empty.
    std::memcpy(program.data() + 1000, "SELFPLAY", 8);
    std::fill(program.begin() + 1008, program.begin() + 1216, 0);
    std::memcpy(program.data() + 1216, "QUORBEL!", 8);
    std::vector<uint8_t> copy;
    std::string error;
    ASSERT_TRUE(quorbselfplay::MakeSelfPlayingCopy(program, std::vector<uint8_t>(video.begin(), video.end()), "/L",
                                                   &copy, &error))
        << error;
    ASSERT_TRUE(WriteFileBytes((folder + "/player").c_str(), copy, &error)) << error;
    // The program itself, its slot still empty, serves as a refused input further down.
    ASSERT_TRUE(WriteFileBytes((folder + "/empty-player").c_str(), program, &error)) << error;
    // A copy takes the holder bytes, so input still describes the pictures expected from both
    // files.
    EncoderInput held = input;
    // 4321 bytes stand in front of the video, which is why the name holder.bin:4321 opens it and
    // 4320 must not.
    held.settings.holder.assign(4321, 0x5A);
    WriteMovie(held, folder + "/holder.bin");

    // The plain file's output is the yardstick: the same video must give the same digests wherever
    // it is stored.
    ToolRun expected = RunDump({"md5", plain});
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::string& name : {folder + "/player", folder + "/holder.bin:4321"}) {
        SCOPED_TRACE(name);
        ToolRun md5 = RunDump({"md5", name});
        EXPECT_EQ(md5.status, 0) << md5.err;
        EXPECT_EQ(md5.out, expected.out);
        EXPECT_EQ(RunDump({"info", name}).out, RunDump({"info", plain}).out);
        ToolRun check = RunDump({"check", name});
        EXPECT_EQ(check.status, 0) << check.out;
        // check prints the name as it was given, with the offset, so it is compared with a built
        // string and not with the plain file's output.
        EXPECT_EQ(check.out, name + ": no faults\n");
        ToolRun run = RunDump({"export", name, folder + "/out.gif", "--force"});
        ASSERT_EQ(run.status, 0) << run.err;
        GifMovie gif = ReadGif(folder + "/out.gif");
        std::vector<ShownPicture> shown = ShownPictures(input);
        ASSERT_EQ(gif.canvases.size(), shown.size());
        for (size_t f = 0; f < shown.size(); ++f) EXPECT_TRUE(gif.canvases[f] == shown[f].rgb) << f;
        EXPECT_TRUE(gif.loops);
    }

    // Inputs that hold no video at the place named: an empty slot, an offset past the end, one
    // byte too early, and a holder read from its start.
    struct Case {
        std::string name;
        const char* says;
    } cases[] = {
        {folder + "/empty-player", "is a player program without a video of its own"},
        {folder + "/holder.bin:999999", "offset 999999 lies past the end of"},
        {folder + "/holder.bin:4320", "not a Quorbel file"},
        {folder + "/holder.bin", "not a Quorbel file"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"md5", "check", "export"}) {
            SCOPED_TRACE(c.name + " " + command);
            std::vector<std::string> words = {command, c.name};
            // Only export takes an output name. The file must not exist afterwards, whichever
            // command ran.
            if (std::string(command) == "export") words.push_back(folder + "/refused.gif");
            ToolRun run = RunDump(words);
            EXPECT_EQ(run.status, 1);
            // check reports on standard output and the others on standard error, so the two are
            // searched together.
            EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;  // check: on out
            EXPECT_FALSE(fs::exists(folder + "/refused.gif"));
        }
    }
}

TEST(QuorbdumpExportFailures, NothingHalfWrittenIsLeft) {
    std::string folder = TestFolder();
    // Large enough to run into the file size limits below. As 4:2:0 Y4M, each frame takes 6 + 4608
    // bytes, so 30 frames make 138420 bytes besides the header.
    EncoderInput input = MakeMovie({64, 48, 30, false, HeightScaling::None, {{22050, 16, 2, false}}});
    std::string path = folder + "/movie.Qrb";
    EncodedFile file = WriteMovie(input, path);
    std::string error;
    // Losing the last 700 bytes leaves a file that exists and can be opened but is damaged.
    std::vector<uint8_t> cut(file.bytes.begin(), file.bytes.end() - 700);
    ASSERT_TRUE(WriteFileBytes((folder + "/cut.Qrb").c_str(), cut, &error)) << error;
    // Export must report the same damage in the same words as md5, so the text is taken from a run
    // and not written out here.
    std::string cutMessage = RunDump({"md5", folder + "/cut.Qrb"}).err;
    // Searching for an empty string succeeds in any text, so without this check the damaged input
    // case would prove nothing.
    ASSERT_NE(cutMessage, "");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the first run.
    std::ofstream(folder + "/kept.gif") << "already here";

    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string shellFirst;
        std::string says;
    };
    std::vector<Case> cases = {
        {"damaged input", {"export", folder + "/cut.Qrb", folder + "/cut.gif"}, "", cutMessage},
        {"no such input", {"export", folder + "/none.Qrb", folder + "/none.gif"}, "", "cannot open"},
        {"output folder missing", {"export", path, folder + "/no/such/folder.webm"}, "", "cannot write"},
        {"output exists", {"export", path, folder + "/kept.gif"}, "", "exists already (--force replaces it)"},
        // A file size limit fails the writes as a full disk does.
        {"disk full gif", {"export", path, folder + "/full.gif"}, "ulimit -f 8", "File too large"},
        {"disk full webm", {"export", path, folder + "/full.webm"}, "ulimit -f 8", "File too large"},
        {"disk full y4m", {"export", path, folder + "/full.y4m"}, "ulimit -f 64", "File too large"},
        {"no such track", {"export", path, folder + "/track.webm", "--track", "3"}, "", "has no track 3"},
    };
    // All cases share one folder, so a leftover from one would also show up in those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = RunDump(c.words, c.shellFirst);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // In a sanitizer build a memory error prints a report with this word, which must not pass
        // as an ordinary failure.
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        // Lists only the three files made above, so both a half-written output and a temporary
        // file would fail the case.
        EXPECT_EQ(Leftovers(folder, {"movie.Qrb", "cut.Qrb", "kept.gif"}), std::vector<std::string>{});
    }
    // The refused export must also leave the existing file's content alone; the folder listing
    // shows only that the name is still there.
    EXPECT_EQ(ReadFile(folder + "/kept.gif"), "already here");
}

// Wrong words end with status 2, whereas a failure while working on a file ends with 1. The input
// is a valid movie, so only the words can be at fault.
TEST(QuorbdumpExportCommandLine, WrongWordsAreRefused) {
    std::string folder = TestFolder();
    WriteMovie(MakeMovie({32, 16, 5, false, HeightScaling::None, {}}), folder + "/movie.Qrb");
    std::string path = folder + "/movie.Qrb";
    struct Case {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{"export", path, folder + "/movie.avi"}, "cannot tell the format"},
        {{"export", path}, "export needs an output file"},
        {{"export", path, folder + "/a.gif", "--chroma", "422"}, "--chroma must be 420 or 444"},
        {{"export", path, folder + "/a.gif", "--track", "9"}, "--track must be 0 to 6"},
        {{"export", path, folder + "/a.gif", "--jobs", "2"}, "--jobs applies only with --to"},
        {{"export", "--to", folder + "/out", path}, "--to needs --format"},
        {{"export", "--to", folder + "/out", "--format", "png", path}, "--format must be gif, webm or y4m"},
        {{"export", path, folder + "/a.gif", "--shiny"}, "unknown option --shiny"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunDump(c.words);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    ToolRun webmOut = RunDump({"export", path, "-"});
    EXPECT_EQ(webmOut.status, 0);  // '-' is Y4M
    ToolRun help = RunDump({"export", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--to DIR"), std::string::npos);
    // Also shows that the refused --to commands did not create the folder out, as a subfolder
    // would be listed too.
    EXPECT_EQ(Leftovers(folder, {"movie.Qrb"}), std::vector<std::string>{});
}
