// Switching XON/XOFF flow control on and off.
#include "driver/core/services.h"
#include "driver/serial/port_access.h"
#include "driver/serial/transmit.h"
#include "driver/serial/xon_release.h"

namespace {
u16 mechanismsOf(u8 dh) {
    return u16(((dh & flowReceiveSide) ? rxXonXoff : 0) | ((dh & flowTransmitSide) ? txXonXoff : 0));
}

// An XOFF in force is paid for here, or, should the transmitter not drain in time, at the next
// take: xoffSent stays until the XON is on the line, since nothing else would ever tell the peer
// to go on.
void payXon(PortRecord& rec) {
    if (hasUart(rec)) releasePeer(rec);
}

// A block that the peer's XOFF held, and that may go on now, is restarted: its transmitter is
// idle, and no transmit-empty interrupt would come to do it.
void goOnIfReleased(PortRecord& rec, bool wasHeld) {
    if (wasHeld && hasUart(rec) && transmitAllowed(rec)) resumeTransmitter(rec);
}
}  // namespace

void FlowEnable(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec || !isOpen(*rec)) return r.setAl(kRefused);
    if (r.cx < r.bx) return r.setAl(kMarksCrossed);
    bool owed;
    {
        // The handler sets bits of flow as well: it must not see the word half-written.
        platform::InterruptsOff off;
        owed = (rec->flow & xoffSent) != 0;
        const bool wasHeld = heldByPeer(*rec);
        rec->lowWater = i16(r.bx);
        rec->highWater = i16(r.cx);
        rec->flow = u16(flowOn | mechanismsOf(r.dh()) | (rec->flow & xoffSent));
        goOnIfReleased(*rec, wasHeld);
    }
    if (owed) payXon(*rec);
    r.setAl(kDone);
}

void FlowDisable(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec || !isOpen(*rec)) return r.setAl(kRefused);
    bool owed;
    {
        platform::InterruptsOff off;
        owed = (rec->flow & xoffSent) != 0;
        const bool wasHeld = heldByPeer(*rec);
        rec->lowWater = 0;
        rec->highWater = 0;
        u16 flow = rec->flow & u16(~mechanismsOf(r.dh()));
        if (!(flow & (rxXonXoff | txXonXoff))) flow &= xoffSent;
        rec->flow = flow;
        goOnIfReleased(*rec, wasHeld);
    }
    // With the receive side off the peer goes on at once, not at the low-water mark.
    if (owed && !(rec->flow & rxXonXoff)) payXon(*rec);
    r.setAl(kDone);
}
