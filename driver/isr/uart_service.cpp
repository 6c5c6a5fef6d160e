#include "driver/isr/uart_service.h"

#include "driver/serial/port_access.h"
#include "driver/serial/port_table.h"
#include "driver/serial/rx_store.h"
#include "driver/serial/transmit.h"

namespace {

// Interrupts in a row that each ended at the bound with no byte moved, by port.
u8 stuckRuns[kPortCount];

u8& stuckRunsOf(const PortRecord& rec) { return stuckRuns[&rec - portRecords()]; }

// The peer's XON or XOFF when the port obeys them, else a byte for the chain. True when stored.
bool takeIn(PortRecord& rec, u8 c) {
    ++handlerBytesMoved;
    if ((rec.flow & txXonXoff) && c == xoffChar) {
        rec.flow |= txHeld;
        return false;
    }
    if ((rec.flow & txXonXoff) && c == xonChar) {
        rec.flow &= u16(~txHeld);
        resumeTransmitter(rec);
        return false;
    }
    return storeByte(rec, c);
}

// A FIFO that reports received data holds at least its trigger level's worth, so that many are
// read without a look at LSR each. An error on one of them stays latched in LSR with a
// line-status cause pending, which the identification read next serves; an XOFF this burst
// made due goes out at the end of the burst.
void readBurst(PortRecord& rec) {
    for (u8 n = triggerLevel(rec); n != 0; --n) takeIn(rec, uartIn(rec, uart::kData));
    throttlePeer(rec);
}

bool dataReady(PortRecord& rec) { return (lineStatusIn(rec) & uart::kLsrDataReady) != 0; }

// Byte by byte while LSR shows one waiting: a time-out, or a UART whose FIFO cannot be trusted
// with a burst. At most a FIFO's worth; a byte arriving meanwhile raises its own cause. A
// time-out is no promise of a byte (a broken part raises one with its FIFO off and empty), so
// LSR is asked first; received data without a FIFO is one byte for certain.
void readEach(PortRecord& rec, bool byteCertain) {
    if (!byteCertain && !dataReady(rec)) return;
    for (u8 n = 0; n < kFifoDepth; ++n) {
        if (takeIn(rec, uartIn(rec, uart::kData))) throttlePeer(rec);
        if (!fifoMode(rec) || !dataReady(rec)) return;
    }
}

// Both FIFO bits: a 16550A whose FIFO is on; a 16550 shows one, its FIFO unfit for bursts.
void serveReceive(PortRecord& rec, u8 iir) {
    const bool received = (iir & uart::kIirCauseMask) == uart::kIirReceived;
    if (received && (iir & uart::kIirFifoBits) == uart::kIirFifoBits)
        readBurst(rec);
    else
        readEach(rec, received);
}

// Only a handshake can have released a held send. It goes on as soon as the holding register is
// free, the shift register still busy or not: the transmit-empty interrupt came while the
// handshake held the block, and none comes again, and a board handler has no idle check.
void serveModemStatus(PortRecord& rec) {
    uartIn(rec, uart::kMsr);
    if (rec.handshake == 0) return;
    if (lineStatusIn(rec) & uart::kLsrThrEmpty) fillTransmitter(rec);
}

}  // namespace

void serveCause(PortRecord& rec, u8 iir) {
    switch (iir & uart::kIirCauseMask) {
    case uart::kIirLineStatus: keepLineStatus(rec, uartIn(rec, uart::kLsr)); return;
    case uart::kIirReceived:
    case uart::kIirTimeout: serveReceive(rec, iir); return;
    case uart::kIirTransmit: fillTransmitter(rec); return;
    case uart::kIirModem: serveModemStatus(rec); return;
    default: return;
    }
}

u16 bytesMoved() { return handlerBytesMoved; }

void endService(PortRecord& rec, bool atBound, u16 movedAtStart, u8 lastCause) {
    u8& stuck = stuckRunsOf(rec);
    if (!atBound) {
        stuck = 0;
        return;
    }
    const bool receiving = lastCause == uart::kIirReceived || lastCause == uart::kIirTimeout;
    const bool progressed = handlerBytesMoved != movedAtStart;
    if (progressed) stuck = 0;
    // A UART that showed no cause at all is no stuck one: a board reported it wrongly.
    const bool shownCause = lastCause != uart::kIirNone;
    if (!progressed && shownCause && (!receiving || ++stuck >= kStuckInterrupts)) {
        stuck = 0;
        uartOut(rec, uart::kIer, 0);
        rec.lineStatus |= uart::kLsrFifoError;
        return;
    }
    if (!receiving) return;
    uartOut(rec, uart::kIer, 0);
    uartOut(rec, uart::kIer, uart::kIerAll);
}
