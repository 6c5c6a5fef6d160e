// The block pool seen whole: every block free, in one receive chain, or held by the client,
// each in one place only, and every link followed leading to a block of the pool.
#pragma once
#include <string>
#include <vector>

#include "sim/memory.h"

namespace fuzz {

struct PoolLayout {
    u32 first;   // linear address of block 0
    u16 blocks;
};

// Where the driver's pool lies for buffer memory at `buffer` cut into `blocks` blocks: the
// start moved up to a paragraph, the offset normalised to a multiple of 1000h.
PoolLayout poolLayoutFor(FarPtr buffer, u16 blocks);

// Empty when the pool is whole; otherwise what is wrong with it. `held` are the linear
// addresses of the blocks the client holds.
std::string auditPool(const sim::Memory& memory, const PoolLayout& layout, const std::vector<u32>& held);

}  // namespace fuzz
