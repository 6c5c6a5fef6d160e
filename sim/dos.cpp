#include "sim/dos.h"

#include "sim/fail.h"
#include "sim/machine.h"

namespace sim {

void Dos::install(u32 heapLimit) {
    limit_ = heapLimit;
    Machine& m = machine_;
    m.memory().writeByte(linearOf(kInt21Handler), 0xCF);
    m.cpu().place(kInt21Handler, &Dos::int21, this, "DOS INT 21h");
    m.cpu().setVector(0x21, kInt21Handler);
}

void Dos::int21(void* self, Regs& r) {
    auto* d = static_cast<Dos*>(self);
    Cpu& cpu = d->machine_.cpu();
    ++d->calls_[r.ah()];
    switch (r.ah()) {
    case 0x25: cpu.setVector(r.al(), FarPtr{r.dx, r.ds}); return;
    case 0x35: {
        FarPtr v = cpu.vector(r.al());
        r.bx = v.off;
        r.es = v.seg;
        return;
    }
    // Device information: the program's handles all lead to files here, since the host
    // keeps what the program writes rather than showing it.
    case 0x44:
        if (r.al() != 0x00) fail("INT 21h function 44%02Xh is not provided by the simulated DOS", r.al());
        r.dx = 0;
        r.flags = u16(r.flags & ~kFlagCarry);
        return;
    default: fail("INT 21h function %02Xh is not provided by the simulated DOS", r.ah());
    }
}

// Sizes round up to whole paragraphs, header included: 12 bytes take 16, 13 take 32.
FarPtr Dos::allocate(u16 bytes) {
    // First fit over paragraphs; the block itself starts after the runtime's header.
    u32 need = (kBlockHeader + bytes + 15) & ~u32(15);
    u32 end = kArenaStart + limit_ < kArenaEnd ? kArenaStart + limit_ : kArenaEnd;
    u32 at = kArenaStart;
    // The map runs in address order, so start - at is the gap before each block.
    for (auto [start, size] : blocks_) {
        if (start - at >= need) break;
        at = start + size;
    }
    if (at + need > end) return FarPtr{0, 0};
    blocks_[at] = need;
    // The first block's header is at 20000h, so the caller gets 2000:0004.
    u32 block = at + kBlockHeader;
    return FarPtr{u16(block & 15), u16(block >> 4)};
}

void Dos::free(FarPtr block) {
    if (isNull(block)) return;  // as free(NULL)
    // Only the exact start of a block matches; a pointer into its middle fails.
    auto it = blocks_.find(linearOf(block) - kBlockHeader);
    if (it == blocks_.end())
        fail("heap free of %04X:%04X, which the heap never handed out", block.seg, block.off);
    blocks_.erase(it);
}

}  // namespace sim
