// quorbdump info and md5 on files made by our encoder: the figures against
// the encoder's own, the digests against the encoder's input.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "dump_fixtures.h"
#include "tools/encoder/audio_schedule.h"

using namespace quorbenc;

namespace {

// Runs quorbdump's info and md5 commands on freshly encoded movies and checks the text they print.
// FrameLines and InfoValues turn that text into records and key-value pairs; the expected side
// comes from the encoder's summary, or from MD5 digests of the input's pixels, palettes and sound.
// The info tests also work out which buffering the tool should report. The md5 tests go on to
// uncovered edges, repeated passes and height scaling, where the expected picture is rebuilt from
// the input before it is hashed.
struct FrameLine {
    uint32_t index = 0;
    std::string video, palette, map, rects;
};

// Picks out the lines whose first word is "frame" and splits them at white space, so the track
// digests of the same output are skipped. The four label words are joined and compared in one go,
// which catches a missing or reordered field. That check does not stop the function: a malformed
// line is still added, and the count of frames stays true.
std::vector<FrameLine> FrameLines(const ToolRun& run) {
    std::vector<FrameLine> frames;
    for (const std::string& line : run.lines) {
        std::istringstream words(line);
        std::string first, v, p, m, r;
        FrameLine f;
        words >> first;
        if (first != "frame") continue;
        words >> f.index >> v >> f.video >> p >> f.palette >> m >> f.map >> r >> f.rects;
        EXPECT_EQ(v + p + m + r, "videopalettemaprects") << line;
        frames.push_back(f);
    }
    return frames;
}

// The key is the first word and the value the rest of the line, except for tracks, whose number
// belongs to the key: "Track 0 rate 11025 bits 8" is stored under "Track 0" as "rate 11025 bits
// 8". Searching from position 6 skips the space after "Track". Lines without a space are dropped.
std::map<std::string, std::string> InfoValues(const ToolRun& run) {
    std::map<std::string, std::string> values;
    for (const std::string& line : run.lines) {
        size_t space = line.find(' ');
        if (line.rfind("Track ", 0) == 0)
            values[line.substr(0, line.find(' ', 6))] = line.substr(line.find(' ', 6) + 1);
        else if (space != std::string::npos)
            values[line.substr(0, space)] = line.substr(space + 1);
    }
    return values;
}

// Digest of a palette in its stored form, which is what md5 prints; hashing the input palette
// directly would leave out the conversion StoredPalette makes.
std::string Stored(const Palette& palette) {
    Palette stored = StoredPalette(palette);
    return Md5Of(stored.data(), stored.size());
}

// The player's automatic extra buffer: about the busiest second, between
// 12288 bytes and a quarter of the data; files of at most 1.25 rings are
// read whole.
std::string AutomaticBuffering(const EncodedFile& file, uint32_t frameTime) {
    uint64_t total = 0;
    for (uint32_t size : file.frameSizes) total += size;
    uint64_t ring = frameTime ? file.summary.peakRate : 0x3000;
    // The lower bound is applied last and so wins for small files: with 20000 bytes in total a
    // quarter is 5000, yet the ring is 12288.
    ring = std::max<uint64_t>(std::min(ring, total / 4), 0x3000);
    // Rounds up to whole 4096-byte pages: 12288 stays, 12289 becomes 16384.
    ring = std::max<uint64_t>((ring + 4095) / 4096 * 4096, 8192);
    // Integer division sets the exact limit: with a ring of 12288, a total of 15361 still gives
    // 12288 and is preloaded, while 15362 gives 12289 and needs the ring.
    return total * 4 / 5 > ring ? "ring " + std::to_string(ring) : "preload";
}

// Shared by several tests; the position in the list is the track number in the output. One track
// is uncompressed mono, the other compressed stereo.
const std::vector<TrackFormat> kTwoTracks = {{11025, 8, 1, false}, {22050, 16, 2, true}};

TEST(QuorbdumpInfo, FiguresAreTheEncodersOwn) {
    struct Case {
        const char* name;
        MovieShape shape;
    };
    const Case kCases[] = {
        {"plain", {32, 16, 5, false, HeightScaling::None, {}}},  // small enough to be read whole
        {"ring_two_tracks", {48, 24, 20, true, HeightScaling::None, kTwoTracks}},
        {"doubled", {32, 16, 4, false, HeightScaling::Double, {{8000, 8, 2, true}}}},
    };
    std::string folder = TestFolder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/" + c.name + ".Qrb";
        EncoderInput input = MakeMovie(c.shape);
        EncodedFile file = WriteMovie(input, path);
        ToolRun run = RunDump({"info", path});
        ASSERT_EQ(run.status, 0) << run.err;
        auto values = InfoValues(run);
        const FileSummary& s = file.summary;
        uint32_t flags = (c.shape.ringFrame ? kFlagRingFrame : 0) |
                         (c.shape.scaling == HeightScaling::Double ? kFlagDouble : 0);
        std::map<std::string, std::string> expected = {
            {"Width", std::to_string(c.shape.width)},
            {"Height", std::to_string(c.shape.height)},
            {"Frames", std::to_string(s.frames)},
            {"FrameRate", std::to_string(input.settings.frameRate)},
            {"FrameTime", std::to_string(FrameTimeOf(input.settings.frameRate))},
            {"Flags", std::to_string(flags)},
            {"N", std::to_string(s.records)},
            {"TreeBlockSize", std::to_string(s.treeBlockSize)},
            {"LargestFrame", std::to_string(s.largestFrame)},
            {"AverageFrame", std::to_string(s.averageFrame)},
            {"PeakRate", std::to_string(s.peakRate)},
            {"PeakFrame", std::to_string(s.peakFrame)},
        };
        for (int i = 0; i < 4; ++i) expected["TreeSize" + std::to_string(i)] = std::to_string(s.treeSize[i]);
        for (size_t t = 0; t < c.shape.tracks.size(); ++t) {
            const TrackFormat& f = c.shape.tracks[t];
            // PrefillSize is the size of the schedule's first slice, so the schedule is computed
            // again here from the same format, frame count and ring setting as the movie's.
            AudioSchedule schedule = ScheduleTrack(f, FrameTimeOf(input.settings.frameRate), s.frames,
                                                   c.shape.ringFrame, DefaultLeadFrames(6666));
            expected["Track " + std::to_string(t)] =
                "rate " + std::to_string(f.rate) + " bits " + std::to_string(f.bits) + " channels " +
                std::to_string(f.channels) + " compressed " + (f.compressed ? "1" : "0") + " PrefillSize " +
                std::to_string(schedule.slices[0].bytes);
        }
        // Looking up a missing name yields an empty string, so a figure that info fails to print
        // shows up as a mismatch under its name.
        for (const auto& [name, value] : expected) EXPECT_EQ(values[name], value) << name;
        // The number after the last track must be absent, so info may not list more tracks than
        // the movie has.
        EXPECT_EQ(values.count("Track " + std::to_string(c.shape.tracks.size())), 0u);
        EXPECT_EQ(values["Buffering"], AutomaticBuffering(file, FrameTimeOf(input.settings.frameRate)));
    }
}

TEST(QuorbdumpInfo, ExtraBufferChoosesTheRing) {
    std::string path = TestFolder() + "/long.Qrb";
    EncodedFile file = WriteMovie(MakeMovie({48, 24, 30, false, HeightScaling::None, kTwoTracks}), path);
    // Guards the test's premise: if four fifths of the data fitted in 8192 bytes, the file would
    // be preloaded and the small extra buffer would show nothing.
    ASSERT_GT(uint64_t(file.summary.averageFrame) * file.summary.records * 4 / 5, 8192u);
    // 100 bytes is far below the smallest ring, so the request is raised to 8192.
    ToolRun run = RunDump({"info", path, "--extra", "100"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(InfoValues(run)["Buffering"], "ring 8192");
    // One mebibyte, given in hexadecimal, exceeds four fifths of this short movie, so no ring is
    // needed.
    ToolRun whole = RunDump({"info", path, "--extra", "0x100000"});
    EXPECT_EQ(InfoValues(whole)["Buffering"], "preload");
}

TEST(QuorbdumpMd5, DigestsAreThoseOfTheInput) {
    std::string path = TestFolder() + "/movie.Qrb";
    EncoderInput input = MakeMovie({32, 16, 5, false, HeightScaling::None, kTwoTracks});
    WriteMovie(input, path);
    ToolRun run = RunDump({"md5", path});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<FrameLine> frames = FrameLines(run);
    // Stops here on a wrong count, since the checks below index frames 0 to 4 directly.
    ASSERT_EQ(frames.size(), input.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const EncoderFrame& in = input.frames[i];
        EXPECT_EQ(frames[i].index, i);
        EXPECT_EQ(frames[i].video, Md5Of(in.pixels.data(), in.pixels.size()));
        EXPECT_EQ(frames[i].palette, Stored(in.palette));
    }
    // 32 x 16 is 32 blocks: two groups and the terminator.
    EXPECT_EQ(frames[0].map, "010100");
    EXPECT_EQ(frames[0].rects, "0,0,32,16");
    EXPECT_EQ(frames[2].map, "000000");  // the picture of frame 1 again
    EXPECT_EQ(frames[2].rects, "-");
    EXPECT_EQ(frames[3].rects, "0,0,0,0");  // no block changed, but the palette did
    EXPECT_NE(frames[4].rects, "-");

    for (size_t t = 0; t < input.tracks.size(); ++t) {
        const std::vector<uint8_t>& pcm = input.tracks[t].pcm;
        // The whole line is matched, digest and byte count together; for a compressed track both
        // are those of the decoded sound.
        std::string line = "track " + std::to_string(t) + " audio " + Md5Of(pcm.data(), pcm.size()) + " bytes " +
                           std::to_string(pcm.size());
        EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end()) << line << "\n" << run.out;
    }
    // One line per frame and one per track, here 5 + 2 = 7, and nothing else.
    EXPECT_EQ(run.lines.size(), frames.size() + input.tracks.size());

    ToolRun again = RunDump({"md5", path});
    EXPECT_EQ(again.out, run.out);
}

// Columns and lines beyond the last whole block are never written: they
// stay as the buffer started, zero.
TEST(QuorbdumpMd5, UncoveredEdgesStayZero) {
    std::string path = TestFolder() + "/odd.Qrb";
    EncoderInput input = MakeMovie({35, 18, 2, false, HeightScaling::None, {}});
    WriteMovie(input, path);
    ToolRun run = RunDump({"md5", path});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<FrameLine> frames = FrameLines(run);
    ASSERT_EQ(frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        std::vector<uint8_t> shown = input.frames[f].pixels;
        // Whole blocks end at column 32 and row 16, so 3 columns and 2 rows are cleared: 630 - 512
        // = 118 of the bytes hashed.
        for (uint32_t y = 0; y < 18; ++y)
            for (uint32_t x = 0; x < 35; ++x)
                if (x >= 32 || y >= 16) shown[y * 35 + x] = 0;
        EXPECT_EQ(frames[f].video, Md5Of(shown.data(), shown.size())) << f;
    }
}

TEST(QuorbdumpMd5, SecondPassShowsTheRingFrame) {
    std::string path = TestFolder() + "/ring.Qrb";
    EncoderInput input = MakeMovie({32, 16, 5, true, HeightScaling::None, {}});
    WriteMovie(input, path);
    ToolRun run = RunDump({"md5", path, "--loops", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<FrameLine> frames = FrameLines(run);
    // Record 5 is the ring frame: it takes the place of frame 0 when the second pass begins, which
    // then goes on with frame 1. Both passes thus show five pictures.
    const std::vector<uint32_t> kOrder = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4};
    ASSERT_EQ(frames.size(), kOrder.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].index, kOrder[i]);
        // The remainder maps the ring frame to the input it repeats: 5 % 5 = 0. Its palette must
        // be frame 0's as well.
        const EncoderFrame& in = input.frames[kOrder[i] % 5];
        EXPECT_EQ(frames[i].video, Md5Of(in.pixels.data(), in.pixels.size()));
        EXPECT_EQ(frames[i].palette, Stored(in.palette));
    }

    // Without a ring frame the second pass starts again at frame 0.
    std::string plain = TestFolder() + "/plain.Qrb";
    WriteMovie(MakeMovie({32, 16, 3, false, HeightScaling::None, {}}), plain);
    std::vector<FrameLine> again = FrameLines(RunDump({"md5", plain, "--loops", "3"}));
    ASSERT_EQ(again.size(), 9u);
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].index, i % 3);
    // The restarted frame 0 must look as it did at first, with nothing left over from the last
    // frame of the pass before.
    EXPECT_EQ(again[3].video, again[0].video);
}

// The buffer is twice the stored height under height scaling: every row
// twice when doubling, every other row when interlacing.
TEST(QuorbdumpMd5, ScalingDoublesTheBuffer) {
    struct Case {
        HeightScaling fileScaling;
        const char* option;
        int rowsPerLine;  // 1 as stored, 2 doubled, -2 interlaced
    };
    // Option 0 keeps the scaling the file asks for; the other values override it, so a file marked
    // for doubling can still be shown as stored.
    const Case kCases[] = {
        {HeightScaling::None, "0x200000", 2},  {HeightScaling::None, "0x100000", -2},
        {HeightScaling::Double, "0", 2},       {HeightScaling::Double, "0x300000", 1},
        {HeightScaling::Interlace, "0", -2},   {HeightScaling::None, "0", 1},
    };
    std::string folder = TestFolder();
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.option + std::string(" file scaling ") + std::to_string(int(c.fileScaling)));
        std::string path = folder + "/s" + std::to_string(n++) + ".Qrb";
        EncoderInput input = MakeMovie({32, 16, 2, false, c.fileScaling, {}});
        WriteMovie(input, path);
        ToolRun run = RunDump({"md5", path, "--scaling", c.option});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<FrameLine> frames = FrameLines(run);
        ASSERT_EQ(frames.size(), 2u);
        for (size_t f = 0; f < 2; ++f) {
            const std::vector<uint8_t>& in = input.frames[f].pixels;
            std::vector<uint8_t> shown;
            // Builds the expected buffer row by row: 16 rows of 32 bytes give 512 bytes as stored
            // and 1024 when scaled. Interlacing leaves the second row of each pair at zero, and
            // those rows count in the digest too.
            for (uint32_t y = 0; y < 16; ++y) {
                auto row = in.begin() + y * 32;
                shown.insert(shown.end(), row, row + 32);
                if (c.rowsPerLine == 2) shown.insert(shown.end(), row, row + 32);
                if (c.rowsPerLine == -2) shown.insert(shown.end(), 32, 0);
            }
            EXPECT_EQ(frames[f].video, Md5Of(shown.data(), shown.size())) << f;
        }
        // Rectangles are in shown rows.
        EXPECT_EQ(frames[0].rects, c.rowsPerLine == 1 ? "0,0,32,16" : "0,0,32,32");
    }
}

}  // namespace
