// Far memory through FS: the compiler knows nothing of segments, so every access names
// its segment in the instruction. The stubs save FS, so an interrupt between loading
// it and using it does no harm.
#include "platform/dos/segment.h"

namespace platform {

namespace {
// A word at offset FFFFh would run past the segment's end: the 386 faults there.
constexpr u16 kLastOffset = 0xFFFF;

alignas(16) u8 shared[kSharedMemorySize];
}  // namespace

u8 farReadByte(FarPtr p) {
    u8 v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(p.seg), "r"(u32(p.off)) : "memory");
    return v;
}

void farWriteByte(FarPtr p, u8 v) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(p.seg), "r"(u32(p.off)), "q"(v) : "memory");
}

u16 farReadWord(FarPtr p) {
    if (p.off == kLastOffset) return makeWord(farReadByte(p + 1), farReadByte(p));
    u16 v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(p.seg), "r"(u32(p.off)) : "memory");
    return v;
}

void farWriteWord(FarPtr p, u16 v) {
    if (p.off == kLastOffset) {
        farWriteByte(p, lowByte(v));
        farWriteByte(p + 1, highByte(v));
        return;
    }
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(p.seg), "r"(u32(p.off)), "r"(v) : "memory");
}

void* sharedMemory() { return shared; }

FarPtr farAddressOf(const void* object) {
    return FarPtr{u16(reinterpret_cast<usize>(object)), dataSegment()};
}

}  // namespace platform
