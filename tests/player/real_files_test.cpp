// The player over the real decoder, with files made by our encoder, on the
// headless screen and a clock that moves only while the player polls.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "display/key_codes.h"
#include "play_fixture.h"
#include "player/playback_controls.h"
#include "platform/platform.h"
#include "devices/virtual_wave_device.h"
#include "sound/wave_device.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"
#include "tools/quorbselfplay/self_play_copy.h"

namespace {

// Milliseconds: one per idle poll of the player, and one per 64 readings of
// the clock, so that code which polls the clock itself (a sound device's
// start-up probe) also sees time pass. The same run always reads the same.
uint32_t gNow;
uint32_t gReadings;
uint32_t FakeClock() { return gNow + ++gReadings / 64; }

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RealFileTest : public PlayTest {
protected:
    static constexpr uint32_t kFrames = 6;

    void SetUp() override {
        PlayTest::SetUp();
        PlayerDecoder = RealDecoderCalls();
        gNow = 1000;
        gReadings = 0;
        SetClockSource(FakeClock);
        SetHeadlessIdleHook([] { ++gNow; });
        SelectWaveDevice("virtual");
        // A high-colour screen: the video's own indices reach the screen
        // unremapped, so what is shown can be compared with the frames.
        HeadlessConfig config;
        config.device.bitsPerPixel = 16;
        ConfigureHeadlessDisplay(config);
        SetHeadlessIdleHook([] { ++gNow; });
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
        prefix_ = ::testing::TempDir() + "quorb_real_" + name;
    }
    void TearDown() override {
        for (const std::string& path : made_) std::remove(path.c_str());
        SetClockSource(nullptr);
        ClearVirtualWaveHistory();
        PlayTest::TearDown();
    }

    quorbenc::EncoderInput Input(bool withSound) {
        quorbenc::SyntheticSettings settings;
        settings.width = 64;
        settings.height = 48;
        settings.frames = kFrames;
        std::vector<quorbenc::TrackFormat> tracks;
        if (withSound) tracks.push_back({11025, 8, 1, true});
        return quorbenc::MakeSyntheticInput(quorbenc::SyntheticPicture::Sprites, settings, -6666,
                                            quorbenc::SyntheticSound::Tone, tracks);
    }
    std::string Write(const std::string& suffix, const std::vector<uint8_t>& bytes) {
        std::string path = prefix_ + suffix;
        WriteWhole(path, bytes);
        made_.push_back(path);
        return path;
    }
    std::string Encode(const quorbenc::EncoderInput& input, std::vector<uint8_t>* bytes = nullptr) {
        quorbenc::EncodedFile file;
        std::string error;
        EXPECT_TRUE(quorbenc::EncodeFile(input, &file, &error)) << error;
        if (bytes) *bytes = file.bytes;
        return Write(".Qrb", file.bytes);
    }
    // A program file of our own with an empty slot inside it.
    static std::vector<uint8_t> StandInProgram() {
        std::vector<uint8_t> program(3000, 0x90);
        for (uint32_t i = 0; i < kSelfPlaySlotSize; ++i)
            program[1000 + i] = i < 8 || i >= 216 ? uint8_t(SelfPlaySlot[i]) : 0;
        return program;
    }
    // What the system's loader would do: the copy's slot text becomes the
    // running program's.
    static void LoadSlotFrom(const std::vector<uint8_t>& copy) {
        int64_t slot = quorbselfplay::FindSelfPlaySlot(copy);
        ASSERT_GE(slot, 0);
        WriteSelfPlayText(reinterpret_cast<const char*>(copy.data() + slot + kSelfPlayTextOffset));
    }

    std::string prefix_;
    std::vector<std::string> made_;
};

TEST_F(RealFileTest, LoopsAndShowsTheLastFrame) {
    quorbenc::EncoderInput input = Input(false);
    std::string path = Encode(input);
    PlayArguments({path, "/L3", "/T0"});
    ASSERT_TRUE(RecordedBoxes().size() == 1 && InformationShown()) << RecordedBoxes().front().message;
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 3 * kFrames);
    const HeadlessRecord& screen = HeadlessRecorded();
    ASSERT_EQ(screen.client.size(), 64u * 48u);
    EXPECT_EQ(screen.client, input.frames.back().pixels);
}

// A looping file with a ring frame shows it in place of frame 0 on the
// second pass: each pass still holds Frames frames and ends on the last one.
// A one-frame file's later passes hold the ring frame alone.
class RingFrameLoopTest : public RealFileTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RingFrameLoopTest, EachPassEndsOnItsLastFrame) {
    uint32_t frames = GetParam();
    quorbenc::EncoderInput input = Input(false);
    input.frames.resize(frames);
    input.settings.ringFrame = true;
    std::string path = Encode(input);
    PlayArguments({path, "/L2", "/T0"});
    ASSERT_TRUE(RecordedBoxes().size() == 1 && InformationShown()) << RecordedBoxes().front().message;
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 2 * frames);
    const HeadlessRecord& screen = HeadlessRecorded();
    ASSERT_EQ(screen.client.size(), 64u * 48u);
    EXPECT_EQ(screen.client, input.frames.back().pixels);
}

INSTANTIATE_TEST_SUITE_P(Lengths, RingFrameLoopTest, ::testing::Values(6u, 1u));

// Damaged files: cut short, or with frame records that hold noise. Each
// either fails to open with the message or plays to its end; nothing hangs.
TEST_F(RealFileTest, DamagedFilesEndPlaying) {
    std::vector<uint8_t> bytes;
    Encode(Input(false), &bytes);
    struct Case {
        const char* what;
        size_t keep;
        bool noise;
    } cases[] = {
        {"cut after the header", 120, false},
        {"cut in the middle", bytes.size() / 2, false},
        {"one byte short", bytes.size() - 1, false},
        {"noise after the tables", bytes.size(), true},
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.keep));
        if (c.noise)
            for (size_t i = damaged.size() / 2; i < damaged.size(); ++i) damaged[i] = uint8_t(i * 2654435761u >> 13);
        std::string path = Write("_damaged.Qrb", damaged);
        PlayArguments({path, "/L3", "/T0"});
        ASSERT_FALSE(RecordedBoxes().empty()) << c.what;
        bool opened = InformationShown();
        bool refused = RecordedBoxes()[0].message.find("Error opening file") != std::string::npos;
        EXPECT_TRUE(opened || refused) << c.what;
        EXPECT_LT(idles_, kIdleLimit) << c.what;
        TearDown();
    }
}

TEST_F(RealFileTest, PlaysWithSound) {
    std::string path = Encode(Input(true));
    PlayArguments({path, "/S"});
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_NE(RecordedBoxes()[0].message.find("Total frames played: 6"), std::string::npos) << RecordedBoxes()[0].message;
}

// At a file's end the sound queued for its last frames plays out before
// the close, which resets the devices: nothing is thrown away unplayed and
// the device has been handed every byte of the track.
class WholeSoundTest : public RealFileTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WholeSoundTest, SoundPlaysOutBeforeTheClose) {
    quorbenc::EncoderInput input = Input(true);
    input.frames.resize(GetParam());
    input.tracks[0].pcm.resize(GetParam() * 735);  // 11025 Hz at 15 frames a second
    std::string path = Encode(input);
    PlayArguments({path, "/S"});
    ASSERT_EQ(RecordedBoxes().size(), 1u) << RecordedBoxes().front().message;
    ASSERT_FALSE(VirtualWaveHistory().empty());
    const VirtualWaveRecord* device = VirtualWaveHistory().back();
    EXPECT_EQ(device->Playing.Dropped, 0u) << "bytes thrown away unplayed at the close";
    const std::vector<uint8_t>& pcm = input.tracks[0].pcm;
    auto at = std::search(device->Received.begin(), device->Received.end(), pcm.begin(), pcm.end());
    EXPECT_NE(at, device->Received.end()) << "the track was not handed over whole";
    EXPECT_LT(idles_, kIdleLimit);
}

INSTANTIATE_TEST_SUITE_P(Frames, WholeSoundTest, ::testing::Values(1u, 2u, 6u));

#ifndef _WIN32
// The Linux player's seek keys during a looping file: each seek stays in
// its pass (one at the pass's last frame gives that pass back), the frames
// decoded on the way are not counted, and none is skipped.
struct LoopSeekCase {
    const char* name;
    uint32_t atFrame;    // the frame shown when the key is pressed
    uint32_t key;        // virtual key: 36 Home, 37 Left
    uint32_t decoded;    // frames decoded over /L2
};

class LoopSeekTest : public RealFileTest, public ::testing::WithParamInterface<LoopSeekCase> {};

TEST_P(LoopSeekTest, SeekStaysInItsPass) {
    const LoopSeekCase& c = GetParam();
    std::string path = Encode(Input(true));
    AtEveryPump([&c] {
        PlaybackPosition p = CurrentPlaybackPosition();
        if (p.Frames == 0 || p.Frame != c.atFrame) return false;
        HeadlessPressKey(c.key);
        return true;
    });
    PlayArguments({path, "/L2", "/S"});
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, c.decoded);
    EXPECT_EQ(LastPlayback.LastSummary.FramesSkipped, 0u);
    EXPECT_LT(idles_, kIdleLimit);
}

// Six frames at 15 a second: Left goes back five seconds, to frame 0.
const LoopSeekCase kLoopSeekCases[] = {
    {"HomeAtTheLastFrame", 5, 36, 18},
    {"HomeInTheMiddle", 3, 36, 16},
    {"LeftAtTheLastFrame", 5, 37, 18},
    {"HomeAtTheFirstFrame", 0, 36, 13},
};

INSTANTIATE_TEST_SUITE_P(Keys, LoopSeekTest, ::testing::ValuesIn(kLoopSeekCases),
                         [](const ::testing::TestParamInfo<LoopSeekCase>& info) { return std::string(info.param.name); });
#endif

TEST_F(RealFileTest, SelfPlayingCopyPlaysWithNoArgument) {
    std::vector<uint8_t> video, copy;
    quorbenc::EncoderInput input = Input(false);
    Encode(input, &video);
    std::string error;
    ASSERT_TRUE(quorbselfplay::MakeSelfPlayingCopy(StandInProgram(), video, "", &copy, &error)) << error;
    SetProgramFileOverride(Write("_copy", copy).c_str());
    LoadSlotFrom(copy);
    Play("");
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, kFrames);
    EXPECT_EQ(HeadlessRecorded().client, input.frames.back().pixels);
}

TEST_F(RealFileTest, SelfPlayingCopyWithSwitchesLoopsUntilEscape) {
    std::vector<uint8_t> video, copy;
    Encode(Input(false), &video);
    std::string error;
    ASSERT_TRUE(quorbselfplay::MakeSelfPlayingCopy(StandInProgram(), video, "/L", &copy, &error)) << error;
    SetProgramFileOverride(Write("_copy", copy).c_str());
    LoadSlotFrom(copy);
    char slot[kSelfPlayTextSize];
    ReadSelfPlayText(slot);
    EXPECT_STREQ(slot, ":3000 /L");
    AtEveryPump([] {
        // About fifteen frames' time: more than two passes of the video.
        if (gNow > 1000 + 66 * 15) {
            HeadlessTypeCharacter(kKeyEscape);
            return true;
        }
        return false;
    });
    Play("");
    EXPECT_GT(LastPlayback.LastSummary.FramesDecoded, 2 * kFrames);
    EXPECT_TRUE(InformationShown());
}

TEST(SelfPlayCopy, Refusals) {
    std::vector<uint8_t> program(600, 0);
    std::memcpy(program.data() + 100, "SELFPLAY", 8);
    std::memcpy(program.data() + 316, "QUORBEL!", 8);
    std::vector<uint8_t> video(200, 0);
    std::memcpy(video.data(), "QRB2", 4);
    std::vector<uint8_t> copy;
    std::string error;

    ASSERT_TRUE(quorbselfplay::MakeSelfPlayingCopy(program, video, "/L /S", &copy, &error)) << error;
    EXPECT_EQ(copy.size(), 800u);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.data() + 108), ":600 /L /S");
    EXPECT_EQ(std::memcmp(copy.data() + 600, video.data(), video.size()), 0);

    EXPECT_FALSE(quorbselfplay::MakeSelfPlayingCopy(copy, video, "", &copy, &error));  // already filled
    EXPECT_FALSE(quorbselfplay::MakeSelfPlayingCopy(program, std::vector<uint8_t>(200, 0), "", &copy, &error));
    EXPECT_FALSE(quorbselfplay::MakeSelfPlayingCopy(program, video, std::string(210, 'x'), &copy, &error));
    std::vector<uint8_t> loneMarker(600, 0);
    std::memcpy(loneMarker.data() + 100, "SELFPLAY", 8);  // no end marker where it belongs
    std::memcpy(loneMarker.data() + 320, "QUORBEL!", 8);
    EXPECT_EQ(quorbselfplay::FindSelfPlaySlot(loneMarker), -1);
    EXPECT_FALSE(quorbselfplay::MakeSelfPlayingCopy(loneMarker, video, "", &copy, &error));
}

#if defined(QUORB_PLAYER_PATH) && !defined(_WIN32)
std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real program: its slot is found in its own file, the copy plays the
// appended video with no argument and reports what it played.
TEST_F(RealFileTest, RealProgramCopyPlaysByItself) {
    std::vector<uint8_t> video, copy;
    Encode(Input(false), &video);
    std::vector<uint8_t> program = ReadWhole(QUORB_PLAYER_PATH);
    ASSERT_GE(quorbselfplay::FindSelfPlaySlot(program), 0);
    std::string error;
    ASSERT_TRUE(quorbselfplay::MakeSelfPlayingCopy(program, video, "/L2 /S /T0", &copy, &error)) << error;
    std::string copyPath = Write("_player", copy);
    chmod(copyPath.c_str(), 0755);
    std::string output = Write("_output", {});
    std::string command = "QUORB_DISPLAY=headless '" + copyPath + "' 2>'" + output + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<uint8_t> text = ReadWhole(output);
    std::string report(text.begin(), text.end());
    EXPECT_NE(report.find("Quorbel Summary"), std::string::npos) << report;
    EXPECT_NE(report.find("Total frames played: 12"), std::string::npos) << report;
}
#endif

}  // namespace
