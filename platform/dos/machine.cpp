// Port I/O and the interrupt flag: single instructions.
#include "platform/platform.h"

namespace platform {

u8 inb(u16 port) {
    u8 v;
    asm volatile("inb %w1, %0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

void outb(u16 port, u8 value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory"); }

u16 inw(u16 port) {
    u16 v;
    asm volatile("inw %w1, %0" : "=a"(v) : "Nd"(port) : "memory");
    return v;
}

// Three short forward jumps: each empties the prefetch queue, which gave the bus on
// the PCs this driver was made for time to let the UART or the 8259 settle.
void ioDelay() { asm volatile("jmp 1f\n1:\tjmp 2f\n2:\tjmp 3f\n3:" ::: "memory"); }

void disableInterrupts() { asm volatile("cli" ::: "memory"); }

void enableInterrupts() { asm volatile("sti" ::: "memory"); }

u16 saveFlags() {
    u32 flags;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags) : : "memory");
    return u16(flags);
}

void restoreFlags(u16 flags) { asm volatile("pushl %0\n\tpopfl" : : "r"(u32(flags)) : "memory", "cc"); }

void relax() {}

}  // namespace platform
