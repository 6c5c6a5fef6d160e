// What the program asks of DOS: interrupt vectors (INT 21h 35h, 25h) and buffer memory
// (INT 21h 48h, 49h), whose blocks start at offset 0 of their own segment; and what is
// done without DOS while it ends the program from inside a call.
#include "platform/dos/program_end.h"
#include "platform/dos/segment.h"

namespace platform {

namespace {
constexpr u8 kDos = 0x21;

constexpr u16 kPicMask = 0x21;
constexpr u8 kAllMasked = 0xFF;

// DOS enables interrupts inside INT 21h. A caller that has them off, as one that reads and
// sets a vector in one stretch, must still get no interrupt in the middle: the controller
// holds every request back for the call (IRQ 2 masked holds the second controller's too),
// and what waits comes once the caller enables interrupts again.
void dosCall(Regs& r) {
    const bool interruptsOff = (r.flags & kFlagInterrupt) == 0;
    u8 mask = 0;
    if (interruptsOff) {
        mask = inb(kPicMask);
        outb(kPicMask, kAllMasked);
    }
    softwareInterrupt(kDos, r);
    if (interruptsOff) outb(kPicMask, mask);
}

// One 32-bit store: no interrupt can find the vector half set.
void writeVectorEntry(u8 vector, FarPtr handler) {
    const u32 entry = u32(handler.seg) << 16 | handler.off;
    asm volatile("movw %w1, %%fs\n\tmovl %0, %%fs:(%2)" : : "r"(entry), "r"(0), "r"(u32(vector) * 4) : "memory");
}
}  // namespace

FarPtr getVector(u8 vector) {
    Regs r = programRegs(makeWord(0x35, vector));
    dosCall(r);
    return FarPtr{r.bx, r.es};
}

void setVector(u8 vector, FarPtr handler) {
    if (dosEnding) {
        writeVectorEntry(vector, handler);
        return;
    }
    Regs r = programRegs(makeWord(0x25, vector));
    r.ds = handler.seg;
    r.dx = handler.off;
    dosCall(r);
}

FarPtr heapAllocate(u16 bytes) {
    Regs r = programRegs(0x4800);
    r.bx = u16((u32(bytes) + 15) >> 4);
    dosCall(r);
    if (r.flags & kFlagCarry) return FarPtr{0, 0};
    return FarPtr{0, r.ax};
}

void heapFree(FarPtr block) {
    if (isNull(block) || dosEnding) return;
    Regs r = programRegs(0x4900);
    r.es = block.seg;
    dosCall(r);
}

}  // namespace platform
