// The pool of 1 KB buffer blocks: a last-in first-out free list threaded through the
// blocks' first four bytes.
#include "driver/core/pool.h"
#include "driver/core/services.h"

u16 freeCount;
u16 totalBlocks;
FarPtr freeHead;
FarPtr poolBase;

namespace {

FarPtr blockAt(u16 k) { return FarPtr{poolBase.off, u16(poolBase.seg + k * kBlockParagraphs)}; }

// Gives every block back, block 0 first, so that the highest block is handed out first.
void rebuildFreeList() {
    freeCount = 0;
    for (u16 k = 0; k < totalBlocks; ++k) poolGive(blockAt(k));
}

}  // namespace

void poolLoad() {
    freeCount = 0;
    totalBlocks = 0;
    freeHead = FarPtr{};
    poolBase = FarPtr{};
}

void poolStartup(Regs& r) {
    FarPtr base{r.bx, r.dx};
    freeCount = 0;
    totalBlocks = r.cx;
    // Up to the next paragraph (the client's 15 spare bytes allow it), then fold all but
    // the top four offset bits into the segment: no offset inside a block can wrap.
    if ((base.off & 0x000F) != 0) {
        base.off &= 0xFFF0;
        ++base.seg;
    }
    base.seg += (base.off >> 4) & 0x00FF;
    base.off &= 0xF000;
    poolBase = base;
    rebuildFreeList();
}

bool poolTake(FarPtr& block) {
    platform::InterruptsOff off;
    if (freeCount == 0) return false;
    block = freeHead;
    freeHead = linkOf(block);
    --freeCount;
    return true;
}

void poolGive(FarPtr block) {
    platform::InterruptsOff off;
    setLink(block, freeHead);
    freeHead = block;
    ++freeCount;
}

void PoolReset(Regs&) {
    // Rebuilding under blocks that ports still hold would hand them out twice.
    if (freeCount == totalBlocks) rebuildFreeList();
}

void PoolInfo(Regs& r) {
    r.bx = totalBlocks;
    r.cx = freeCount;
}

void BlockTake(Regs& r) {
    // The count handed back is the one this take left.
    platform::InterruptsOff off;
    FarPtr block;
    if (!poolTake(block)) {
        r.setAl(kRefused);
        return;
    }
    r.bx = block.off;
    r.dx = block.seg;
    r.cx = freeCount;
    r.setAl(kDone);
}

void BlockGive(Regs& r) { poolGive(FarPtr{r.bx, r.dx}); }
