// The cube-listed nearest colour search against trying every entry, on the
// same random palettes and colours; and dithering keeping a flat area's
// mean colour.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tools/quorbenc/nearest_colour.h"

namespace {

TEST(NearestColour, SameAnswerAsTryingEveryEntry) {
    struct Case {
        const char* name;
        uint32_t count;
        int spread;      // palette levels drawn around 128 within this much
        bool repeated;   // every entry twice, so that ties are met
    };
    const Case kCases[] = {
        {"one_entry", 1, 128, false},     {"two_entries", 2, 128, false}, {"full", 256, 128, false},
        {"clustered", 256, 12, false},    {"repeated", 200, 128, true},   {"some", 37, 128, false},
    };
    std::mt19937 random(17);
    for (const Case& c : kCases) {
        quorbenc::Palette palette{};
        std::uniform_int_distribution<int> level(std::max(0, 128 - c.spread), std::min(255, 128 + c.spread));
        for (uint32_t k = 0; k < c.count; ++k)
            for (int ch = 0; ch < 3; ++ch)
                palette[3 * k + ch] = c.repeated && k % 2 ? palette[3 * (k - 1) + ch] : uint8_t(level(random));
        NearestColour nearest;
        nearest.SetPalette(palette, c.count);
        // Past its bound for answer tables, a cube searches its list.
        NearestColour fewTables(64 * 5);
        fewTables.SetPalette(palette, c.count);
        std::uniform_int_distribution<int> any(0, 255);
        for (int i = 0; i < 20000; ++i) {
            const uint8_t r = uint8_t(any(random)), g = uint8_t(any(random)), b = uint8_t(any(random));
            const uint8_t expected = NearestByScan(palette, c.count, r, g, b);
            ASSERT_EQ(nearest.Find(r, g, b), expected) << c.name << " at " << int(r) << "," << int(g) << "," << int(b);
            ASSERT_EQ(fewTables.Find(r, g, b), expected) << c.name << " at " << int(r) << "," << int(g) << "," << int(b);
        }
        // Cube corners and edges, where the lists are decided.
        for (int r = 0; r < 256; r += 7)
            for (int g = 0; g < 256; g += 7)
                for (int b = 0; b < 256; b += 7)
                    ASSERT_EQ(nearest.Find(uint8_t(r), uint8_t(g), uint8_t(b)),
                              NearestByScan(palette, c.count, uint8_t(r), uint8_t(g), uint8_t(b)))
                        << c.name;
        // A picture mapped at once gives each pixel's own answer.
        std::vector<uint8_t> rgb(3 * 999), indices(999);
        for (size_t p = 0; p < rgb.size(); ++p) rgb[p] = uint8_t(p % 6 < 3 ? any(random) : rgb[p - 3]);
        nearest.Map(rgb.data(), 999, indices.data());
        for (size_t p = 0; p < 999; ++p)
            ASSERT_EQ(indices[p], NearestByScan(palette, c.count, rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]))
                << c.name << " pixel " << p;
    }
}

TEST(NearestColour, ThreadsSharingTheirCubesEachGiveTheNearest) {
    std::mt19937 random(23);
    quorbenc::Palette palette{};
    std::uniform_int_distribution<int> level(90, 170), any(0, 255);
    for (uint8_t& channel : palette) channel = uint8_t(level(random));
    std::vector<uint8_t> rgb(3 * 30000);
    for (uint8_t& channel : rgb) channel = uint8_t(any(random) % 2 ? level(random) : any(random));
    std::vector<uint8_t> expected(rgb.size() / 3);
    for (size_t p = 0; p < expected.size(); ++p)
        expected[p] = NearestByScan(palette, 256, rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]);
    // Room for a few tables only, so that the cubes past it are met too.
    SharedCubes cubes(64 * 40);
    std::vector<std::vector<uint8_t>> mapped(4, std::vector<uint8_t>(expected.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mapped.size(); ++t)
        threads.emplace_back([&, t] {
            NearestColour nearest;
            nearest.SetPalette(palette, 256, &cubes);
            // Each thread in its own order, so that they meet the cubes at different times.
            const size_t half = expected.size() / 2, start = t % 2 ? half : 0;
            nearest.Map(rgb.data() + 3 * start, expected.size() - start, mapped[t].data() + start);
            nearest.Map(rgb.data(), start, mapped[t].data());
        });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < mapped.size(); ++t) EXPECT_EQ(mapped[t], expected) << "thread " << t;
}

TEST(NearestColour, DitheringKeepsAFlatAreasMeanColour) {
    quorbenc::Palette palette{};
    for (int c = 0; c < 3; ++c) palette[3 + c] = 255;  // black and white
    NearestColour nearest;
    nearest.SetPalette(palette, 2);
    const uint32_t width = 64, height = 64;
    for (const int grey : {64, 128, 200}) {
        std::vector<uint8_t> rgb(3 * width * height, uint8_t(grey)), indices(width * height);
        nearest.Dither(rgb.data(), width, height, indices.data());
        double white = 0;
        for (uint8_t k : indices) white += k;
        EXPECT_NEAR(255.0 * white / double(indices.size()), grey, 3.0) << grey;
        nearest.Map(rgb.data(), width * height, indices.data());
        EXPECT_EQ(std::count(indices.begin(), indices.end(), grey < 128 ? 0 : 1), long(indices.size())) << grey;
    }
}

}  // namespace
