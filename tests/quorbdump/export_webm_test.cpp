// quorbdump export to WebM: demuxed with libwebm's parser, the VP9 picture
// decoded with libvpx is within 35 dB of every frame shown, stamped by the
// frame clock; the Opus sound decoded with libopus lasts as long as the
// track, within one packet.
#include <gtest/gtest.h>

#include <filesystem>

#include "dump_fixtures.h"
#include "export_readers.h"

using namespace quorbenc;

namespace {

constexpr uint32_t kFrameTime = 6666;
constexpr uint64_t kOpusPacket = 960;

// Bytes of a track over the whole file, as md5 counts them.
uint64_t TrackBytes(const std::string& path, int track) {
    ToolRun md5 = RunDump({"md5", path});
    std::string start = "track " + std::to_string(track) + " audio ";
    for (const std::string& line : md5.lines)
        if (line.rfind(start, 0) == 0) return std::stoull(line.substr(line.rfind(' ') + 1));
    return 0;
}

struct Case {
    const char* name;
    MovieShape shape;
    int track;  // the one asked for, -1 for the default
    bool lossless;
};

}  // namespace

TEST(QuorbdumpExportWebm, PictureAndSoundRoundTrip) {
    const Case kCases[] = {
        {"palette change", {32, 16, 5, false, HeightScaling::None, {}}, -1, false},
        {"ring frame, 8-bit mono", {36, 20, 6, true, HeightScaling::None, {{11025, 8, 1, false}}}, -1, false},
        {"double height", {32, 12, 4, false, HeightScaling::Double, {{22050, 16, 2, true}}}, -1, false},
        {"interlace", {40, 16, 4, false, HeightScaling::Interlace, {}}, -1, false},
        {"odd size", {37, 19, 5, false, HeightScaling::None, {{22050, 16, 2, true}}}, -1, false},
        {"second of two tracks", {32, 16, 5, false, HeightScaling::None, {{8000, 8, 2, true}, {16000, 16, 1, false}}},
         1, false},
        {"lossless", {33, 16, 5, false, HeightScaling::None, {{48000, 16, 2, false}}}, -1, true},
    };
    std::string folder = TestFolder();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EncoderInput input = MakeMovie(c.shape);
        std::string path = folder + "/movie.Qrb", out = folder + "/movie.webm";
        WriteMovie(input, path);
        std::vector<std::string> words = {"export", path, out, "--force"};
        if (c.track >= 0) words.insert(words.end(), {"--track", std::to_string(c.track)});
        if (c.lossless) words.push_back("--lossless");
        ToolRun run = RunDump(words);
        ASSERT_EQ(run.status, 0) << run.err;

        WebmMovie webm = ReadWebm(out);
        ASSERT_EQ(webm.error, "");
        std::vector<ShownPicture> shown = ShownPictures(input);
        EXPECT_EQ(webm.width, shown[0].width);
        EXPECT_EQ(webm.height, shown[0].height);
        ASSERT_EQ(webm.lumas.size(), shown.size());
        for (size_t f = 0; f < shown.size(); ++f) {
            SCOPED_TRACE(f);
            EXPECT_EQ(webm.frameWidths[f], shown[f].width);
            EXPECT_EQ(webm.frameHeights[f], shown[f].height);
            std::vector<uint8_t> exact = ExactLuma(shown[f]);
            if (c.lossless)
                EXPECT_TRUE(webm.lumas[f] == exact);
            else
                EXPECT_GE(LumaPsnr(webm.lumas[f], exact), 35.0);
            EXPECT_EQ(webm.frameMilliseconds[f], f * kFrameTime / 100);
        }
        EXPECT_EQ(webm.fullChroma, c.lossless);
        EXPECT_NEAR(webm.durationMilliseconds, shown.size() * kFrameTime / 100.0, 0.01);

        EXPECT_EQ(webm.hasAudio, !c.shape.tracks.empty());
        if (!webm.hasAudio) continue;
        int track = c.track < 0 ? 0 : c.track;
        const TrackFormat& format = c.shape.tracks[size_t(track)];
        EXPECT_EQ(webm.audioChannels, format.channels);
        uint64_t frameBytes = uint64_t(format.channels) * format.bits / 8;
        uint64_t expected = TrackBytes(path, track) / frameBytes * 48000 / format.rate;
        EXPECT_NEAR(double(webm.audioSamples), double(expected), double(kOpusPacket));
    }
}

TEST(QuorbdumpExportWebm, SoundStaysWithThePictureOverALongFile) {
    // Four minutes at 15 frames per second, a frame time that is not a whole
    // number of milliseconds: the last frame's stamp is the frame clock's,
    // and the sound, which starts with frame 0, lasts as long as the track.
    std::string folder = TestFolder();
    EncoderInput input = MakeMovie({8, 8, 3600, false, HeightScaling::None, {{8000, 8, 1, false}}});
    std::string path = folder + "/long.Qrb";
    WriteMovie(input, path);
    ToolRun run = RunDump({"export", path, folder + "/long.webm"});
    ASSERT_EQ(run.status, 0) << run.err;
    WebmMovie webm = ReadWebm(folder + "/long.webm");
    ASSERT_EQ(webm.error, "");
    ASSERT_EQ(webm.lumas.size(), 3600u);
    EXPECT_EQ(webm.frameMilliseconds.back(), 3599ull * kFrameTime / 100);
    EXPECT_NEAR(double(webm.audioSamples), double(TrackBytes(path, 0) * 6), double(kOpusPacket));
}
