// Sending a caller's block: SendBlock starts it, the interrupt handlers carry it on.
#include "driver/core/services.h"
#include "driver/core/standstill.h"
#include "driver/serial/holding_register.h"
#include "driver/serial/transmit.h"
#include "driver/serial/xon_release.h"

namespace {

// The holding register is tested with interrupts off: the handler may put an XOFF into a free
// one, and the block's first byte written over it would lose it. False: it is still full.
bool startBlock(PortRecord& rec, Regs& r) {
    platform::InterruptsOff off;
    if (!(lineStatusIn(rec) & uart::kLsrThrEmpty)) return false;
    if (!transmitAllowed(rec)) {
        r.ax = kRefusedWord;
        return true;
    }
    rec.txLeft = u16(r.cx + 1);
    rec.txNext = FarPtr{r.bx, r.si};
    sendOne(rec);
    r.ax = 0;
    return true;
}

}  // namespace

void SendBlock(Regs& r) {
    PortRecord* found = findPort(r.dl());
    // On a port that is not open no transmit-empty interrupt would ever end the send.
    if (!found || !isOpen(*found) || !hasUart(*found)) {
        r.ax = kRefusedWord;
        return;
    }
    PortRecord& rec = *found;
    // Refused as held when the send under way, or the holding register, stands still for the
    // bound: no transmit-empty interrupt is coming.
    r.ax = kRefusedWord;
    if (!countedDown(rec.txLeft)) return;
    Standstill full(0);
    while (!startBlock(rec, r))
        if (!full.pass(0)) return;
}

void SendCount(Regs& r) {
    const PortRecord* rec = findPort(r.dl());
    r.ax = rec ? volatileRead(rec->txLeft) : kRefusedWord;
}

void SendCancel(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec) return;
    // The countdown ends first: the transmit-empty interrupt that emptying the FIFO raises
    // would otherwise refill it from the block.
    platform::InterruptsOff off;
    rec->txLeft = 0;
    if (!hasUart(*rec) || !fifoMode(*rec)) return;
    // An XOFF the handler wrote may still wait in a FIFO that held bytes: emptying it must not
    // keep it from the peer.
    const bool held = !(lineStatusIn(*rec) & uart::kLsrThrEmpty);
    clearFifo(*rec, uart::kFcrClearTx);
    if (held && (rec->flow & xoffSent)) holdingWrite(*rec, xoffChar);
}

void SendResume(Regs& r) {
    PortRecord* rec = findPort(r.dl());
    if (!rec || !isOpen(*rec) || !hasUart(*rec)) return;
    bool owed;
    {
        // The handler changes flow and the countdown too: neither may change under it half-way.
        platform::InterruptsOff off;
        owed = (rec->flow & xoffSent) != 0;
        rec->flow &= u16(flowOn | xoffSent);
        resumeTransmitter(*rec);
    }
    // Receive-side flow control is off now: the peer goes on at once, not at the low-water mark.
    if (owed) releasePeer(*rec);
}
