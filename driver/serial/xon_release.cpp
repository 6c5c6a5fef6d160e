#include "driver/serial/xon_release.h"

#include "driver/serial/holding_register.h"

void releasePeer(PortRecord& rec) {
    // The countdown is set aside so that the handler starts no byte while the transmitter drains.
    u16 pending;
    {
        // Taken and zeroed in one step: a send step in between would send its byte twice.
        platform::InterruptsOff off;
        pending = rec.txLeft;
        rec.txLeft = 0;
    }
    while ((uartIn(rec, uart::kLsr) & kTransmitterEmpty) != kTransmitterEmpty) platform::relax();
    // No transmit-empty interrupt may see the count back before the XON is in the holding
    // register.
    platform::InterruptsOff off;
    rec.txLeft = pending;
    holdingWrite(rec, xonChar);
    platform::ioDelay();
    rec.flow &= u16(~xoffSent);
}
