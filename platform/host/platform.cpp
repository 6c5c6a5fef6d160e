// platform.h over the current simulated PC.
#include "platform/platform.h"

#include "platform/host/pc.h"
#include "sim/fail.h"

namespace {

// Looked up afresh on each call, so the functions below follow whichever Pc is current at that
// moment.
host::Pc& pc() {
    host::Pc* p = host::Pc::current();
    if (!p) sim::fail("the program touched the platform with no simulated PC current");
    return *p;
}
sim::Machine& machine() { return pc().machine(); }

}  // namespace

namespace platform {

u8 farReadByte(FarPtr p) { return machine().readByte(p); }
void farWriteByte(FarPtr p, u8 v) { machine().writeByte(p, v); }
u16 farReadWord(FarPtr p) { return machine().readWord(p); }
void farWriteWord(FarPtr p, u16 v) { machine().writeWord(p, v); }
// The offset word comes first; p + 2 wraps inside the segment, so a pointer stored at offset FFFEh
// would take its segment word from offset 0.
FarPtr farReadFarPtr(FarPtr p) { return FarPtr{machine().readWord(p), machine().readWord(p + 2)}; }
void farWriteFarPtr(FarPtr p, FarPtr v) {
    machine().writeWord(p, v.off);
    machine().writeWord(p + 2, v.seg);
}

void* sharedMemory() { return pc().sharedMemory(); }
// The object must lie in simulated memory, as what sharedMemory() returns does; for an ordinary
// host variable the call fails.
FarPtr farAddressOf(const void* object) { return pc().farAddressOf(object); }

u8 inb(u16 port) { return machine().in(port); }
void outb(u16 port, u8 value) { machine().out(port, value); }
u16 inw(u16 port) { return machine().inWord(port); }
void ioDelay() { machine().ioDelay(); }

void disableInterrupts() { machine().disableInterrupts(); }
void enableInterrupts() { machine().enableInterrupts(); }
u16 saveFlags() { return machine().saveFlags(); }
void restoreFlags(u16 flags) { machine().restoreFlags(flags); }

// Asks DOS through INT 21h: for vector 24h AX is 3524h, and the handler comes back in ES:BX.
FarPtr getVector(u8 vector) {
    Regs r{};
    r.ax = makeWord(0x35, vector);
    machine().softwareInterrupt(0x21, r);
    return FarPtr{r.bx, r.es};
}

// For vector 24h AX is 2524h; DOS takes the new handler in DS:DX.
void setVector(u8 vector, FarPtr handler) {
    Regs r{};
    r.ax = makeWord(0x25, vector);
    r.dx = handler.off;
    r.ds = handler.seg;
    machine().softwareInterrupt(0x21, r);
}

void softwareInterrupt(u8 vector, Regs& r) { machine().softwareInterrupt(vector, r); }
void passInterrupt(FarPtr handler, Regs& r) { machine().passInterrupt(handler, r); }
void chainInterrupt(FarPtr handler) { machine().chainInterrupt(handler); }

FarPtr entryAddress(Entry e) { return pc().entry(e); }
FarPtr programHookAddress() { return pc().programHookEntry(); }
// The filter is kept in the current Pc, so another Pc has its own, which starts switched off.
void filterProgramHook(u8 ah, u8 dl, FarPtr next) { pc().filterProgramHook(ah, dl, next); }

FarPtr heapAllocate(u16 bytes) { return machine().dos().allocate(bytes); }
void heapFree(FarPtr block) { machine().dos().free(block); }

void relax() { machine().relax(); }

}  // namespace platform
