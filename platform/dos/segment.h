// The program's one segment: code, data and stack share it in the tiny model.
#pragma once
#include "platform/platform.h"

namespace platform {

inline u16 dataSegment() {
    u16 s;
    asm("movw %%ds, %0" : "=r"(s));
    return s;
}

// A Regs frame for a DOS or BIOS call from the program: our segments, our flags.
inline Regs programRegs(u16 ax) {
    Regs r{};
    r.ax = ax;
    r.ds = r.es = dataSegment();
    r.flags = u16(saveFlags() & ~kFlagCarry);
    return r;
}

}  // namespace platform
