// The driver's service interrupt, on the vector kv_entr found, and INT 14h, issued as a program
// issues them.
#pragma once
#include "client/korvel.h"
#include "platform/platform.h"

namespace test {

inline Regs serviceCall(u16 ax, u16 bx = 0, u16 cx = 0, u16 dx = 0, u16 si = 0) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    platform::softwareInterrupt(u8(kv_vector), r);
    return r;
}

// AX of the result.
inline u16 int14Call(u8 ah, u8 al, u16 port) {
    Regs r{};
    r.ax = makeWord(ah, al);
    r.dx = port;
    platform::softwareInterrupt(0x14, r);
    return r.ax;
}

}  // namespace test
