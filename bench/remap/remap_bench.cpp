// Cost of one palette change: QuorbRemapColors with 256-entry palettes,
// against copying the VideoTrees block it rewrites (measured in the same run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "decode/tree_fixture.h"
#include "quorb/quorb.h"

namespace {

// Leaf counts of a typical 320 x 240 file's trees.
TreeShape DistinctLeaves(uint32_t count, uint32_t first, uint32_t step) {
    std::vector<int32_t> values;
    // An odd step cannot repeat within 65536 additions taken modulo 0x10000, so every leaf
    // differs: the first tree gets 0x0101, 0x0304, 0x0507 and so on. An even step could repeat
    // sooner.
    for (uint32_t i = 0; i < count; ++i) values.push_back(int32_t((first + i * step) & 0xFFFF));
    return Balanced(values);
}

TreeBlockFixture& Trees() {
    // Built on first use and then shared, so the remap runs and the copy baseline work with trees
    // of the same shape and size.
    static TreeBlockFixture fixture = [] {
        WordTreeLayout layouts[4] = {
            MakeWordTree(DistinctLeaves(79, 0x0101, 0x0203)),
            MakeWordTree(DistinctLeaves(64, 0x0405, 0x0107)),
            MakeWordTree(DistinctLeaves(306, 0x0809, 0x0111)),
            MakeWordTree(DistinctLeaves(169, 0x0003, 0x0105)),
        };
        return MakeTrees(layouts);
    }();
    return fixture;
}

std::vector<uint8_t> RandomPalette(uint32_t seed) {
    // A fixed seed makes the generator repeat its sequence, so each run of the bench measures the
    // same colours.
    std::mt19937 random(seed);
    std::vector<uint8_t> palette(768);
    for (uint8_t& byte : palette) byte = uint8_t(random());
    return palette;
}

struct RemapSetup {
    std::unique_ptr<Quorb> handle = std::make_unique<Quorb>();
    std::vector<uint8_t> target;
    RemapSetup(bool identity) {
        std::vector<uint8_t> video = RandomPalette(1);
        std::memcpy(handle->Palette, video.data(), 768);
        handle->VideoTreesBlock = Trees().trees();
        // The identity case asks for the colours the handle already holds; seed 2 gives a palette
        // unrelated to the one from seed 1.
        target = identity ? video : RandomPalette(2);
    }
};

void BM_RemapRandomPalette(benchmark::State& state) {
    RemapSetup setup(false);
    for (auto _ : state) {
        QuorbRemapColors(setup.handle.get(), setup.target.data(), 256, 0);
        // Makes the compiler treat memory as observed, so the writes of each iteration cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemapRandomPalette);

void BM_RemapIdentityPalette(benchmark::State& state) {
    RemapSetup setup(true);
    for (auto _ : state) {
        QuorbRemapColors(setup.handle.get(), setup.target.data(), 256, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemapIdentityPalette);

// Baseline: one copy of the whole VideoTrees block.
void BM_MemcpyTreesBlock(benchmark::State& state) {
    const std::vector<uint32_t>& block = Trees().block;
    // Allocated before the loop so that only the copy is timed.
    std::vector<uint32_t> copy(block.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), block.data(), block.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size() * 4));
}
BENCHMARK(BM_MemcpyTreesBlock);

}  // namespace

BENCHMARK_MAIN();
