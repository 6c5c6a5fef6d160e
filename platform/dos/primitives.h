// Far memory, port I/O and the interrupt flag in real mode, inline: included by
// platform/platform.h alone. Every one clobbers "memory", which makes it a compiler barrier.
//
// Far memory goes through FS: the compiler knows nothing of segments, so every access names
// its segment in the instruction. The stubs save FS, so an interrupt between loading it and
// using it does no harm. The offset goes in BX: 16-bit addressing (FS:[BX]) needs no
// address-size prefix nor a zero-extended copy, and a function may use BX without saving it
// (-fcall-used-ebx).
#pragma once

namespace platform {

inline u8 farReadByte(FarPtr p) {
    u8 v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(p.seg), "b"(p.off) : "memory");
    return v;
}

inline void farWriteByte(FarPtr p, u8 v) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(p.seg), "b"(p.off), "q"(v) : "memory");
}

// A word at offset FFFFh would run past the segment's end: the 386 faults there.
inline u16 farReadWord(FarPtr p) {
    if (p.off == 0xFFFF) return makeWord(farReadByte(p + 1), farReadByte(p));
    u16 v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(p.seg), "b"(p.off) : "memory");
    return v;
}

inline void farWriteWord(FarPtr p, u16 v) {
    if (p.off == 0xFFFF) {
        farWriteByte(p, lowByte(v));
        farWriteByte(p + 1, highByte(v));
        return;
    }
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(p.seg), "b"(p.off), "r"(v) : "memory");
}

// One 32-bit access: an interrupt handler sees the old address or the new one, never half of each.
inline FarPtr farReadFarPtr(FarPtr p) {
    u32 v;
    asm volatile("movw %1, %%fs\n\tmovl %%fs:(%2), %0" : "=r"(v) : "r"(p.seg), "b"(p.off) : "memory");
    return FarPtr{u16(v), u16(v >> 16)};
}

inline void farWriteFarPtr(FarPtr p, FarPtr v) {
    const u32 value = u32(v.seg) << 16 | v.off;
    asm volatile("movw %0, %%fs\n\tmovl %2, %%fs:(%1)" : : "r"(p.seg), "b"(p.off), "r"(value) : "memory");
}

inline u8 inb(u16 port) {
    u8 v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

inline void outb(u16 port, u8 value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory"); }

inline u16 inw(u16 port) {
    u16 v;
    asm volatile("inw %w1, %0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

// Three short forward jumps: each empties the prefetch queue, which gave the bus on the PCs
// this driver was made for time to let the UART or the 8259 settle.
inline void ioDelay() { asm volatile("jmp 1f\n1:\tjmp 2f\n2:\tjmp 3f\n3:" ::: "memory"); }

inline void disableInterrupts() { asm volatile("cli" ::: "memory"); }

inline void enableInterrupts() { asm volatile("sti" ::: "memory"); }

// 16-bit: a real-mode program's flags are the low word (POPF leaves the high one as it is),
// and the pushes and pops need no operand-size prefix.
inline u16 saveFlags() {
    u16 flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags) : : "memory");
    return flags;
}

inline void restoreFlags(u16 flags) { asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc"); }

// Nothing to let run on a PC; a barrier, so that a wait inlined into its caller reads each
// pass what a handler wrote.
inline void relax() { asm volatile("" ::: "memory"); }

}  // namespace platform
