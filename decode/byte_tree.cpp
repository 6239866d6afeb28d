#include "decode/byte_tree.h"

#include "decode/tree_structure.h"

namespace {

struct ByteLeaves {
    bool Leaf(BitReader& reader, uint32_t* words, uint32_t index) {
        words[index] = ByteTreeLeaf | ReadBits(reader, 8);
        return true;
    }
    bool Node(uint32_t* words, uint32_t index, uint32_t distance) {
        words[index] = distance * 4;
        return true;
    }
};

}  // namespace

bool ReadByteTree(BitReader& reader, uint32_t* area) {
    ByteLeaves leaves;
    if (ReadTreeStructure(reader, area, ByteTreeAreaWords, leaves) > 0) return true;
    area[0] = ByteTreeLeaf;
    return false;
}
