#include "driver/serial/transmit.h"

#include "driver/serial/holding_register.h"
#include "driver/serial/rx_room.h"

u16 handlerBytesMoved;

namespace {

// Only while a byte is held: the XON comes from a reader's take, and an XOFF with nothing to take
// (the count already at a highWater of 0 or below) would stop the peer for good. The count at
// highWater, or the room left to the port down to its mark.
bool xoffDue(const PortRecord& rec) {
    return (rec.flow & rxXonXoff) && !(rec.flow & xoffSent) && rec.rxBytes != 0 &&
           (i16(u16(rec.rxBytes)) >= rec.highWater || rxRoomLow(rec));
}

// Outside the transmit countdown, and whether or not the peer lets the block go on.
void sendXoff(PortRecord& rec) {
    ++handlerBytesMoved;
    holdingWrite(rec, xoffChar);
    rec.flow |= xoffSent;
}

// Every modem-status bit of the handshake present (none asked: true).
bool handshakeMet(const PortRecord& rec) {
    return rec.handshake == 0 || (uartIn(rec, uart::kMsr) & rec.handshake) == rec.handshake;
}

void feedTransmitter(PortRecord& rec) {
    ++handlerBytesMoved;
    if (fifoMode(rec)) {
        sendBurst(rec);
    } else {
        sendOne(rec);
    }
}

}  // namespace

bool transmitAllowed(const PortRecord& rec) { return !heldByPeer(rec) && handshakeMet(rec); }

void sendNextByte(PortRecord& rec) {
    const u8 byte = platform::farReadByte(rec.txNext);
    rec.txNext = rec.txNext + 1;
    uartOut(rec, uart::kData, byte);
    platform::ioDelay();
}

void sendOne(PortRecord& rec) {
    if (rec.txLeft == 0) return;
    if (--rec.txLeft == 0) return;
    knownEmpty(rec) = 0;
    sendNextByte(rec);
}

void resumeTransmitter(PortRecord& rec) {
    if (lineStatusIn(rec) & uart::kLsrThrEmpty) sendOne(rec);
}

void sendBurst(PortRecord& rec) {
    // Once for the whole burst rather than at each byte's write.
    knownEmpty(rec) = 0;
    for (u8 n = 0; n < kFifoDepth && rec.txLeft != 0; ++n) {
        // The caller found the first byte allowed. Only the modem lines can stop the burst
        // half-way: the peer's XON or XOFF comes through this handler, which is busy here.
        if (n != 0 && !handshakeMet(rec)) return;
        if (--rec.txLeft == 0) return;
        sendNextByte(rec);
    }
}

bool mayFeed(const PortRecord& rec) { return xoffDue(rec) || (rec.txLeft != 0 && !heldByPeer(rec)); }

bool fillTransmitter(PortRecord& rec) {
    if (xoffDue(rec)) {
        sendXoff(rec);
        return true;
    }
    if (rec.txLeft == 0 || !transmitAllowed(rec)) return false;
    feedTransmitter(rec);
    return true;
}

void throttlePeer(PortRecord& rec) {
    // A free holding register takes it now; a full one is not written, which would lose the
    // byte in it: its transmit-empty interrupt sends the XOFF.
    if (xoffDue(rec) && (lineStatusIn(rec) & uart::kLsrThrEmpty)) sendXoff(rec);
}
