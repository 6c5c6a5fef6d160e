#include "driver/isr/uart_service.h"

#include "driver/core/pool.h"
#include "driver/serial/holding_register.h"
#include "driver/serial/transmit.h"

namespace {

// The peer's XON or XOFF when the port obeys them, else a byte for the chain. True when stored.
bool takeIn(PortRecord& rec, u8 c) {
    if ((rec.flow & txXonXoff) && c == xoffChar) {
        rec.flow |= txHeld;
        return false;
    }
    if ((rec.flow & txXonXoff) && c == xonChar) {
        rec.flow &= u16(~txHeld);
        resumeTransmitter(rec);
        return false;
    }
    return StoreByte(rec, c);
}

// A FIFO that reports received data holds at least its trigger level's worth, so that many are
// read without a look at LSR each. An error on one of them stays latched in LSR with a
// line-status cause pending, which the identification read next serves; an XOFF this burst
// made due goes out at the end of the burst.
void readBurst(PortRecord& rec) {
    for (u8 n = triggerLevel(rec); n != 0; --n) takeIn(rec, uartIn(rec, uart::kData));
    ThrottlePeer(rec);
}

// Byte by byte while LSR shows one waiting: a time-out, or a UART whose FIFO cannot be trusted
// with a burst. At most a FIFO's worth; a byte arriving meanwhile raises its own cause.
void readEach(PortRecord& rec) {
    for (u8 n = 0; n < kFifoDepth; ++n) {
        if (takeIn(rec, uartIn(rec, uart::kData))) ThrottlePeer(rec);
        if (!fifoMode(rec) || !(lineStatusIn(rec) & uart::kLsrDataReady)) return;
    }
}

// Both FIFO bits: a 16550A whose FIFO is on; a 16550 shows one, its FIFO unfit for bursts.
void serveReceive(PortRecord& rec, u8 iir) {
    if ((iir & uart::kIirCauseMask) == uart::kIirReceived && (iir & uart::kIirFifoBits) == uart::kIirFifoBits)
        readBurst(rec);
    else
        readEach(rec);
}

// Only while a byte is held: the XON comes from a reader's take, and an XOFF with nothing to take
// (the count already at a highWater of 0 or below) would stop the peer for good.
bool xoffDue(const PortRecord& rec) {
    return (rec.flow & rxXonXoff) && !(rec.flow & xoffSent) && rec.rxBytes != 0 &&
           i16(u16(rec.rxBytes)) >= rec.highWater;
}

// Outside the transmit countdown, and whether or not the peer lets the block go on.
void sendXoff(PortRecord& rec) {
    holdingWrite(rec, xoffChar);
    rec.flow |= xoffSent;
}

void feedTransmitter(PortRecord& rec) {
    if (fifoMode(rec)) {
        SendBurst(rec);
    } else {
        SendOne(rec);
    }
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

void ServeCause(PortRecord& rec, u8 iir) {
    switch (iir & uart::kIirCauseMask) {
    case uart::kIirLineStatus: rec.lineStatus = uartIn(rec, uart::kLsr); return;
    case uart::kIirReceived:
    case uart::kIirTimeout: serveReceive(rec, iir); return;
    case uart::kIirTransmit: fillTransmitter(rec); return;
    case uart::kIirModem: serveModemStatus(rec); return;
    default: return;
    }
}

void SendBurst(PortRecord& rec) {
    for (u8 n = 0; n < kFifoDepth && rec.txLeft != 0; ++n) {
        if (n != 0 && !TransmitAllowed(rec)) return;
        if (--rec.txLeft == 0) return;
        sendNextByte(rec);
    }
}

void RequestAgainIfReceiving(const PortRecord& rec, u8 lastCause) {
    if (lastCause != uart::kIirReceived && lastCause != uart::kIirTimeout) return;
    uartOut(rec, uart::kIer, 0);
    uartOut(rec, uart::kIer, uart::kIerAll);
}

bool mayFeed(const PortRecord& rec) { return xoffDue(rec) || (rec.txLeft != 0 && !heldByPeer(rec)); }

bool fillTransmitter(PortRecord& rec) {
    if (xoffDue(rec)) {
        sendXoff(rec);
        return true;
    }
    if (rec.txLeft == 0 || !TransmitAllowed(rec)) return false;
    feedTransmitter(rec);
    return true;
}

bool StoreByte(PortRecord& rec, u8 c) {
    platform::farWriteByte(rec.rxTail + rec.rxTailPos, c);
    ++rec.rxBytes;
    const u16 next = u16(rec.rxTailPos + 1);
    if (next < kChainBlockEnd) {
        rec.rxTailPos = next;
        return true;
    }
    FarPtr block;
    if (!BlockTake(block)) {
        --rec.rxBytes;
        return false;
    }
    ChainAppend(rec, block);
    return true;
}

void ThrottlePeer(PortRecord& rec) {
    // A free holding register takes it now; a full one is not written, which would lose the
    // byte in it: its transmit-empty interrupt sends the XOFF.
    if (xoffDue(rec) && (lineStatusIn(rec) & uart::kLsrThrEmpty)) sendXoff(rec);
}
