// Prefix codes built from symbol counts. Code lengths are limited (32 bits
// for every tree of a file: the 64-bit reader refills only before a table
// lookup and relies on it), codes are canonical, and the tree they form is
// handed out in preorder, the order in which files describe trees.
#pragma once

#include <cstdint>
#include <vector>

namespace quorbenc {

constexpr uint32_t kMaxCodeLength = 32;

// A code as it goes into the stream: `bits` holds the branch taken at the
// root in bit 0, the next branch in bit 1, and so on.
struct PrefixCode {
    uint32_t bits = 0;
    uint8_t length = 0;
};

// One code length per symbol, at most maxLength; 0 for symbols of weight 0.
// A lone symbol of nonzero weight gets length 0: its tree is a single leaf
// that costs no bits.
std::vector<uint8_t> LimitedCodeLengths(const std::vector<uint64_t>& weights, uint32_t maxLength);

// Canonical codes for the lengths: shorter codes first, equal lengths in
// symbol order. Symbols of length 0 get the empty code.
std::vector<PrefixCode> CanonicalCodes(const std::vector<uint8_t>& lengths);

// Preorder shape of the code tree: kShapeNode for an inner node (its
// 0-subtree follows, then its 1-subtree), otherwise a symbol index. Only
// symbols with a code take part; with a lone symbol the shape is that leaf.
constexpr int32_t kShapeNode = -1;
std::vector<int32_t> PreorderShape(const std::vector<uint8_t>& lengths,
                                   const std::vector<PrefixCode>& codes);

}  // namespace quorbenc
