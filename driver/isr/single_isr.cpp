// The COM1 and COM2 handlers: one UART on an IRQ line of its own.
#include "driver/isr/uart_service.h"
#include "driver/serial/port_access.h"
#include "driver/serial/transmit.h"

namespace {

// Serves causes until none is pending and the transmitter can take no more: the 8259 is
// edge-triggered, so an IRQ line left high would never interrupt again.
void serveSinglePort(PortRecord& rec) {
    if (hasUart(rec)) {
        const u16 movedAtStart = bytesMoved();
        u8 cause = uart::kIirNone;
        u16 pass = 0;
        for (; pass < kHandlerPassLimit; ++pass) {
            const u8 iir = uartIn(rec, uart::kIir);
            cause = iir & uart::kIirCauseMask;
            if (cause != uart::kIirNone) {
                serveCause(rec, iir);
                continue;
            }
            // Feeding an empty holding register here lets one interrupt fill both it and the
            // shift register.
            if (!mayFeed(rec) || !(lineStatusIn(rec) & uart::kLsrThrEmpty) || !fillTransmitter(rec)) break;
        }
        endService(rec, pass == kHandlerPassLimit, movedAtStart, cause);
    }
    platform::outb(pic::kCommand, pic::kEoi);
}

}  // namespace

void com1Isr() { serveSinglePort(*portTable[0]); }
void com2Isr() { serveSinglePort(*portTable[1]); }
