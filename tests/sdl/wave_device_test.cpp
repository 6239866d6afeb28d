// The SDL wave device on SDL's disk audio driver: blocks come out in order
// at the volume set, and formats SDL cannot play are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "player/sdl_wave_device.h"

namespace {

WaveFormat Format(uint16_t channels, uint16_t bits, uint32_t rate) {
    WaveFormat f{};
    f.FormatTag = 1;
    f.Channels = channels;
    f.SamplesPerSecond = rate;
    f.BitsPerSample = bits;
    f.BlockAlign = uint16_t(channels * bits / 8);
    f.AverageBytesPerSecond = rate * f.BlockAlign;
    return f;
}

class SdlWaveDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test)
            if (c == '/') c = '_';
        file_ = ::testing::TempDir() + "quorb_sdl_wave_" + test + ".raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override { std::remove(file_.c_str()); }

    // Plays one block through a fresh device and returns what the driver wrote.
    std::vector<uint8_t> PlayBlock(const WaveFormat& format, uint32_t volume, std::vector<uint8_t> data) {
        WaveDevice* device = nullptr;
        EXPECT_EQ(kSdlWaveDevice.Open(&device, &format, 0), 0u);
        if (!device) return {};
        if (device->Ops != &kSdlWaveDevice) {
            device->Ops->Close(device);
            return {};  // SDL audio did not start: the null device stood in
        }
        WaveBlockHeader header{};
        header.Data = data.data();
        header.Length = uint32_t(data.size());
        device->Ops->Prepare(device, &header);
        device->Ops->SetVolume(device, volume);
        EXPECT_EQ(device->Ops->Write(device, &header), 0u);
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!WaveBlockIsDone(&header) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device->Ops->Update(device);
        }
        EXPECT_TRUE(WaveBlockIsDone(&header));
        // SDL writes a buffer out after taking it; once a block of silence
        // behind ours is taken too, ours is in the file.
        std::vector<uint8_t> silence(4096, format.BitsPerSample == 8 ? 0x80 : 0x00);
        WaveBlockHeader padding{};
        padding.Data = silence.data();
        padding.Length = uint32_t(silence.size());
        device->Ops->Write(device, &padding);
        while (!WaveBlockIsDone(&padding) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            device->Ops->Update(device);
        }
        device->Ops->Close(device);
        std::ifstream in(file_, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string file_;
};

struct VolumeCase {
    const char* name;
    uint32_t volume;     // right in the high word
    uint8_t left, right; // what a 0xC0 / 0x40 sample pair becomes
};

const VolumeCase kVolumeCases[] = {
    {"Full", 0xFFFFFFFFu, 0xC0, 0x40},
    {"Half", 0x80008000u, 0xA0, 0x60},
    {"RightSilent", 0x0000FFFFu, 0xC0, 0x80},
};

class SdlWaveVolumeTest : public SdlWaveDeviceTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SdlWaveVolumeTest, BlockPlaysAtTheVolumeSet) {
    const VolumeCase& c = GetParam();
    constexpr size_t kPairs = 2000;
    std::vector<uint8_t> block;
    for (size_t i = 0; i < kPairs; ++i) {
        block.push_back(0xC0);
        block.push_back(0x40);
    }
    std::vector<uint8_t> out = PlayBlock(Format(2, 8, 11025), c.volume, block);
    if (out.empty()) GTEST_SKIP() << "SDL audio did not start";
    // Silence around the block is the driver's own; the block's pairs come
    // out whole and in frame order.
    size_t pairs = 0, loud = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
        if (out[i] == c.left && out[i + 1] == c.right) ++pairs;
        loud += (out[i] != 0x80) + (out[i + 1] != 0x80);
    }
    EXPECT_EQ(pairs, kPairs);
    EXPECT_EQ(loud, kPairs * ((c.left != 0x80) + (c.right != 0x80)));
    // The caller's block is left as it was.
    EXPECT_EQ(block[0], 0xC0);
    EXPECT_EQ(block[1], 0x40);
}

INSTANTIATE_TEST_SUITE_P(Volumes, SdlWaveVolumeTest, ::testing::ValuesIn(kVolumeCases),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(SdlWaveDeviceTest, SixteenBitSamplesAreScaledAsSignedValues) {
    std::vector<uint8_t> block;
    for (int i = 0; i < 1000; ++i) {
        block.push_back(0x00);  // -32768, little-endian
        block.push_back(0x80);
    }
    std::vector<uint8_t> out = PlayBlock(Format(1, 16, 22050), 0x80008000u, block);
    if (out.empty()) GTEST_SKIP() << "SDL audio did not start";
    size_t halved = 0;
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        if (int16_t(uint16_t(out[i] | (out[i + 1] << 8))) == -16384) ++halved;
    EXPECT_EQ(halved, 1000u);
}

TEST_F(SdlWaveDeviceTest, FormatsSdlCannotPlayAreRefused) {
    const WaveFormat bad[] = {Format(1, 8, 500), Format(3, 16, 22050), Format(1, 12, 22050)};
    for (const WaveFormat& format : bad) {
        WaveDevice* device = reinterpret_cast<WaveDevice*>(1);
        uint32_t result = kSdlWaveDevice.Open(&device, &format, 0);
        if (device && device->Ops != &kSdlWaveDevice) GTEST_SKIP() << "SDL audio did not start";
        EXPECT_EQ(result, kWaveErrorBadFormat);
        EXPECT_EQ(device, nullptr);
    }
}

}  // namespace
