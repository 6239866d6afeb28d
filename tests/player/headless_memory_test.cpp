// The headless back-end of machines without a window keeps nothing of what
// is played: the heap in use while a file plays 60,000 frames, with the
// frame number in the title, stays what it is over 600 frames. Measured, not
// timed: the clock is ours and moves on at every reading.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes its heap holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fstream>

#include "display/headless/headless_display.h"
#include "play_fixture.h"
#include "scratch_folder.h"
#include "sound/wave_device.h"
#include "tools/encoder/encoder.h"
#include "tools/encoder/synthetic.h"

namespace {

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

uint32_t gNow;
uint32_t gReadings;
size_t gPeak;

// Every 256th reading also samples the heap.
uint32_t SamplingClock() {
    if ((++gReadings & 255) == 0) gPeak = std::max(gPeak, HeapInUse());
    return gNow += 1;
}

class HeadlessMemoryTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__GLIBC__)
        GTEST_SKIP() << "no heap figure on this system";
#endif
        PlayerDecoder = RealDecoderCalls();
        ASSERT_TRUE(SelectWaveDevice("null"));
        ASSERT_TRUE(UseDisplayDriver(&HeadlessDisplayDriver));
        gNow = 1000;
        SetClockSource(SamplingClock);
    }
    void TearDown() override {
        SetClockSource(nullptr);
        PlayTest::TearDown();
    }

    // The peak heap in use while the file plays passes times over.
    size_t PeakWhilePlaying(const std::string& path, int passes) {
        gReadings = 0;
        gPeak = HeapInUse();
        PlayArguments({"/F", "/Q", "/L" + std::to_string(passes), path});
        return gPeak;
    }
};

TEST_F(HeadlessMemoryTest, HeapStaysFlatOverManyFrames) {
    constexpr uint32_t kFrames = 300;
    quorbenc::SyntheticSettings settings;
    settings.width = 16;
    settings.height = 16;
    settings.frames = kFrames;
    quorbenc::EncodedFile file;
    std::string error;
    ASSERT_TRUE(quorbenc::EncodeFile(quorbenc::MakeSyntheticInput(quorbenc::SyntheticPicture::Cycle, settings, -6666,
                                                                  quorbenc::SyntheticSound::Tone, {}),
                                     &file, &error))
        << error;
    std::string path = TestScratchFolder("quorb_memory_") + "/cycle.Qrb";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.bytes.data()),
                                                std::streamsize(file.bytes.size()));

    size_t few = PeakWhilePlaying(path, 2);
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 2 * kFrames);
    size_t many = PeakWhilePlaying(path, 200);
    EXPECT_EQ(LastPlayback.LastSummary.FramesDecoded, 200 * kFrames);
    // 8 bytes a frame kept would be 480 KB over the difference.
    EXPECT_LE(many, few + 16 * 1024) << "600 frames: " << few << " bytes, 60,000 frames: " << many << " bytes";
}

}  // namespace
