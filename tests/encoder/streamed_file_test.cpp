// Files coded from a frame source into a file as they go: the same bytes as
// in memory for any number of threads, and nothing half written left behind
// when a frame cannot be read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "scratch_folder.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

using namespace quorbenc;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The frames of an input, one of them failing to be read at its nth reading.
class FailingSource : public FrameSource {
public:
    FailingSource(const std::vector<EncoderFrame>& frames, uint32_t failing, int reading)
        : frames_(frames), failing_(failing), reading_(reading) {}
    uint32_t Frames() const override { return uint32_t(frames_.size()); }
    const uint8_t* ReadFrame(uint32_t index, uint8_t*, std::string* error) const override {
        // The failing frame is read once as itself and once as the previous frame in each pass.
        if (index == failing_ && ++readings_ >= 2 * reading_ - 1) {
            *error = "frame " + std::to_string(index) + " is gone";
            return nullptr;
        }
        return frames_[index].pixels.data();
    }
    Palette FramePalette(uint32_t index) const override { return frames_[index].palette; }

private:
    const std::vector<EncoderFrame>& frames_;
    uint32_t failing_;
    int reading_;
    mutable std::atomic<int> readings_{0};
};

EncoderInput Movie() {
    EncoderInput input = MakeSyntheticInput(SyntheticPicture::Scroll, {64, 48, 40, 3}, -6666, SyntheticSound::Chirp,
                                            {TrackFormat{11025, 16, 2, true}});
    input.settings.ringFrame = true;
    input.settings.holder = {'h', 'o', 'l', 'd'};
    return input;
}

TEST(StreamedFile, SameBytesAsInMemoryForAnyThreadCount) {
    EncoderInput input = Movie();
    EncodedFile reference;
    std::string error;
    ASSERT_TRUE(EncodeFile(input, &reference, &error)) << error;
    const std::string path = TestScratchFolder("streamed") + "/out.Qrb";
    for (uint32_t threads : {1u, 2u, 5u, kMaxThreads}) {
        input.settings.threads = threads;
        EncodedFile memory;
        ASSERT_TRUE(EncodeFile(input, &memory, &error)) << error;
        EXPECT_EQ(memory.bytes, reference.bytes) << threads << " threads";
        FileSummary summary;
        ASSERT_TRUE(EncodeToPath(input, path.c_str(), &summary, &error)) << error;
        EXPECT_EQ(FileBytes(path), reference.bytes) << threads << " threads";
        EXPECT_EQ(summary.fileBytes, reference.bytes.size());
        EXPECT_EQ(summary.videoBytes, reference.summary.videoBytes);
        EXPECT_EQ(summary.peakRate, reference.summary.peakRate);
    }
}

TEST(StreamedFile, AFrameThatCannotBeReadLeavesNoHalfFile) {
    const EncoderInput input = Movie();
    const std::string path = TestScratchFolder("streamed") + "/out.Qrb";
    struct Case {
        const char* name;
        int reading;       // 1: while counting, 2: while coding
        bool fileBefore;   // a file of that name is already there
        bool fileAfter;
    };
    const Case kCases[] = {
        {"counting, no file", 1, false, false},
        {"counting, a file there", 1, true, true},  // not touched before the trees are known
        {"coding", 2, true, false},
    };
    for (const Case& c : kCases) {
        for (uint32_t threads : {1u, 4u}) {
            std::remove(path.c_str());
            if (c.fileBefore) std::ofstream(path) << "old";
            EncoderSettings settings = input.settings;
            settings.threads = threads;
            FailingSource source(input.frames, 17, c.reading);
            EncodedFile out;
            std::string error;
            EXPECT_FALSE(EncodeFramesToPath(settings, source, input.tracks, path.c_str(), &out, &error)) << c.name;
            EXPECT_EQ(error, "frame 17 is gone") << c.name;
            std::ifstream kept(path);
            EXPECT_EQ(kept.good(), c.fileAfter) << c.name << ", " << threads << " threads";
            if (c.fileAfter) {
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old") << c.name;
            }
        }
    }
}

}  // namespace
