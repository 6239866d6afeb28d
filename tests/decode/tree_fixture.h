// Builds a VideoTrees block from four tree descriptions written by our own
// bit writer, with buffers of exactly the sizes the opener would allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "decode/trees.h"
#include "decode/video_trees.h"

struct TreeBlockFixture {
    std::vector<uint8_t> treeBlock;
    uint32_t treeSize[4] = {};
    std::vector<uint32_t> block;  // the VideoTrees block, 32-bit aligned
    bool built = false;

    uint8_t* trees() { return reinterpret_cast<uint8_t*>(block.data()); }

    bool Build() {
        uint32_t size = uint32_t(treeBlock.size());
        uint32_t workSize = (size + 4099) & ~3u;
        if (workSize < 8192) workSize = 8192;
        std::vector<uint8_t> work(workSize, 0xCD);
        std::copy(treeBlock.begin(), treeBlock.end(), work.begin() + 4096);
        block.assign((VideoTreesAllocation(treeSize) + 3) / 4, 0xA5A5A5A5u);
        built = QuorbBuildTrees(work.data(), size, trees(), treeSize);
        return built;
    }
};

// Writes the four trees, sizes each to 4 x words + 12, and builds.
inline TreeBlockFixture MakeTrees(const WordTreeLayout (&layouts)[4]) {
    TreeBlockFixture fixture;
    BitWriter out;
    TreeShape low, high;
    for (int i = 0; i < 4; ++i) {
        WriteWordTree(out, layouts[i], low, high);
        if (layouts[i].present && layouts[i].writeLow) low = layouts[i].low;
        if (layouts[i].present && layouts[i].writeHigh) high = layouts[i].high;
        fixture.treeSize[i] = layouts[i].present ? TreeSizeFor(layouts[i].shape) : 0;
    }
    out.Pad(4);
    fixture.treeBlock = out.bytes;
    fixture.Build();
    return fixture;
}

// Four trees each of one leaf: colour 0, mask 0, full 0, type `typeWord`.
inline WordTreeLayout SingleLeaf(uint16_t value) { return MakeWordTree(TreeShape{value}); }
