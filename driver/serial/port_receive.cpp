// The receive side as a program sees it: how much waits, and emptying it.
#include "driver/core/pool.h"
#include "driver/core/services.h"
#include "driver/serial/port_access.h"
#include "driver/serial/xon_release.h"

void PortStatus(Regs& r) {
    const PortRecord* found = findPort(r.dl());
    if (!found) {
        r.ax = kRefusedWord;
        r.cx = 0;
        r.dx = 0;
        return;
    }
    const PortRecord& rec = *found;
    r.ax = rec.state;
    if (isOpen(rec)) {
        const u32 held = heldBytes(rec);
        r.cx = u16(held);
        r.dx = u16(held >> 16);
        return;
    }
    r.cx = hasUart(rec) && (uartIn(rec, uart::kLsr) & uart::kLsrDataReady) ? 1 : 0;
    r.dx = 0;
}

void RxFlush(Regs& r) {
    PortRecord* found = findPort(r.dl());
    if (!found) {
        r.ax = kRefusedWord;
        return;
    }
    PortRecord& rec = *found;
    r.ax = 0;
    if (!isOpen(rec)) {
        if (hasUart(rec)) {
            uartIn(rec, uart::kData);
            uartIn(rec, uart::kData);
        }
        return;
    }
    DetachedChain old;
    {
        // The handler appends to the chain: it must not see it half detached. The block being
        // filled stays as the new chain's only one, so the pool need not spare one, and the
        // rest goes back once interrupts are on again, however long the chain was.
        platform::InterruptsOff off;
        if (hasUart(rec) && fifoMode(rec)) clearFifo(rec, uart::kFcrClearRx);
        old = DetachedChain{rec.rxHead, u16(rec.rxBlocks - 1)};
        chainReset(rec, rec.rxTail);
    }
    chainGiveBack(old);
    // The chain is empty: a peer that our XOFF stopped may go on, and no reader would tell it so.
    if (hasUart(rec) && (rec.flow & xoffSent)) releasePeer(rec);
}
