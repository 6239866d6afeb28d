// Reads the preorder shape shared by both tree kinds: a 1 bit opens a node,
// a 0 bit is a leaf (its value read by the caller's policy), and one 0 bit
// ends the description once the root is complete.
//
// The stack of open nodes (nodes whose 1-child has not started) is threaded
// through the open node words themselves, so deep trees need no extra memory.
#pragma once

#include <cstdint>

#include "decode/bit_reader.h"

// Policy:
//   bool Leaf(BitReader&, uint32_t* words, uint32_t index)  stores a leaf word
//   bool Node(uint32_t* words, uint32_t index, uint32_t distanceInWords)
//       stores a node word once its 1-child starts distance words further on.
// Returns the number of words written, or -1 when the description does not
// fit in capacity words, is cut off by the end of the stream, has an end bit
// of 1, or a policy refuses.
template <class Policy>
int64_t ReadTreeStructure(BitReader& reader, uint32_t* words, uint32_t capacity, Policy& policy) {
    constexpr uint32_t kBottom = 0xFFFFFFFFu;
    constexpr uint32_t kComplete = 0xFFFFFFFEu;
    uint32_t top = kComplete;  // the bottom sentinel lies under it
    uint32_t used = 0;
    for (;;) {
        uint32_t bit = ReadBit(reader);
        if (top == kBottom) {
            // Only the end bit may follow a complete tree, and it is 0.
            if (bit != 0 || Overrun(reader)) return -1;
            return used;
        }
        if (used >= capacity) return -1;
        if (bit) {
            words[used] = top;  // link to the node opened before it
            top = used++;
            continue;
        }
        if (!policy.Leaf(reader, words, used)) return -1;
        ++used;
        if (top == kComplete) {
            top = kBottom;
        } else {
            uint32_t node = top;
            top = words[node];
            if (!policy.Node(words, node, used - node)) return -1;
        }
        if (Overrun(reader)) return -1;
    }
}
