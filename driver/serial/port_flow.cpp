// Switching XON/XOFF flow control on and off.
#include "driver/core/services.h"
#include "driver/serial/port_access.h"

namespace {
constexpr u8 kReceiveSide = 0x01;
constexpr u8 kTransmitSide = 0x02;

u16 mechanismsOf(u8 dh) {
    return u16(((dh & kReceiveSide) ? rxXonXoff : 0) | ((dh & kTransmitSide) ? txXonXoff : 0));
}
}  // namespace

void FlowEnable(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec || !isOpen(*rec)) return r.setAl(0xFF);
    if (r.cx < r.bx) return r.setAl(0xFD);
    // The handler sets bits of flow as well: it must not see the word half-written.
    platform::InterruptsOff off;
    rec->lowWater = i16(r.bx);
    rec->highWater = i16(r.cx);
    rec->flow = u16(flowOn | mechanismsOf(r.dh()));
    r.setAl(0);
}

void FlowDisable(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec || !isOpen(*rec)) return r.setAl(0xFF);
    platform::InterruptsOff off;
    rec->lowWater = 0;
    rec->highWater = 0;
    u16 flow = rec->flow & u16(~mechanismsOf(r.dh()));
    if (!(flow & (rxXonXoff | txXonXoff))) flow = 0;
    rec->flow = flow;
    r.setAl(0);
}
