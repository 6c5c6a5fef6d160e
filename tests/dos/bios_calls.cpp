/*
 * Reads the BIOS tick count, bounds waits with it, and issues interrupts from a filled-in register
 * frame.
 */
#include "tests/dos/bios_calls.h"

using namespace platform;

u16 biosTicks() { return farReadWord(FarPtr{0x006C, 0x0040}); }

Deadline::Deadline(u16 ticks) : start_(biosTicks()), ticks_(ticks) {}

// The difference wraps in 16 bits: start FFFEh and now 0001h give 3 ticks.
bool Deadline::passed() const { return u16(biosTicks() - start_) >= ticks_; }

Regs interruptCall(u8 vector, Regs r) {
    r.ds = r.es = dataSegment();
    r.flags = saveFlags();
    softwareInterrupt(vector, r);
    return r;
}

Regs bios(u8 port, u8 request, u8 al) {
    Regs r{};
    r.ax = makeWord(request, al);
    r.dx = port;
    return interruptCall(kInt14, r);
}
