// Placeholder until the tree unpacker lands: accepts every tree block.
#include "decode/trees.h"

bool QuorbBuildTrees(uint8_t*, uint32_t, uint8_t*, const uint32_t*) { return true; }
