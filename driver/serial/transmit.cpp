#include "driver/serial/transmit.h"

#include "driver/serial/holding_register.h"

bool TransmitAllowed(const PortRecord& rec) {
    if (heldByPeer(rec)) return false;
    if (rec.handshake == 0) return true;
    return (uartIn(rec, uart::kMsr) & rec.handshake) == rec.handshake;
}

void sendNextByte(PortRecord& rec) {
    const u8 byte = platform::farReadByte(rec.txNext);
    rec.txNext = rec.txNext + 1;
    holdingWrite(rec, byte);
    platform::ioDelay();
}

void SendOne(PortRecord& rec) {
    if (rec.txLeft == 0) return;
    if (--rec.txLeft == 0) return;
    sendNextByte(rec);
}

void resumeTransmitter(PortRecord& rec) {
    if (lineStatusIn(rec) & uart::kLsrThrEmpty) SendOne(rec);
}
