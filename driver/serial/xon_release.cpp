#include "driver/serial/xon_release.h"

#include "driver/core/standstill.h"
#include "driver/serial/holding_register.h"

namespace {
bool drained(PortRecord& rec) { return (lineStatusIn(rec) & kTransmitterEmpty) == kTransmitterEmpty; }
}  // namespace

void releasePeer(PortRecord& rec) {
    // The countdown is set aside so that the handler starts no byte while the transmitter drains.
    u16 pending;
    {
        // Taken and zeroed in one step: a send step in between would send its byte twice.
        platform::InterruptsOff off;
        pending = rec.txLeft;
        rec.txLeft = 0;
    }
    // A transmitter that never drains keeps the XON owed, for the next take to try again.
    Standstill still(0);
    bool idle;
    while (!(idle = drained(rec)) && still.pass(0)) continue;
    // No transmit-empty interrupt may see the count back before the XON is in the holding
    // register.
    platform::InterruptsOff off;
    rec.txLeft = pending;
    if (!idle) return;
    holdingWrite(rec, xonChar);
    platform::ioDelay();
    rec.flow &= u16(~xoffSent);
}
