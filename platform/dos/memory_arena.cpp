// DOS's memory arena: the chain of memory control blocks from the first one, which DOS's
// list of lists (INT 21h 52h) names in the word before it. Each block is a paragraph of
// header ('M', or 'Z' for the last; the owner's PSP, 0 when free; the size in paragraphs)
// followed by the block itself.
#include "platform/dos/segment.h"

namespace platform {

namespace {
constexpr u16 kListOfLists = 0x5200;
constexpr u8 kLastBlock = 'Z';
constexpr u8 kBlock = 'M';
// A chain longer than this is broken: the walk gives up.
constexpr u16 kMostBlocks = 4096;
}  // namespace

bool isFreeMemory(u16 segment) {
    Regs r = programRegs(kListOfLists);
    softwareInterrupt(0x21, r);
    u16 block = farReadWord(FarPtr{u16(r.bx - 2), r.es});
    for (u16 n = 0; n < kMostBlocks; ++n) {
        const u8 kind = farReadByte(FarPtr{0, block});
        if (kind != kBlock && kind != kLastBlock) return false;
        const u16 owner = farReadWord(FarPtr{1, block});
        const u16 size = farReadWord(FarPtr{3, block});
        if (segment > block && u32(segment) <= u32(block) + size) return owner == 0;
        if (kind == kLastBlock) return false;
        block = u16(block + size + 1);
    }
    return false;
}

}  // namespace platform
