// Turning a 16550's FIFO off and on, and finding out whether the UART has one.
#include "driver/core/services.h"
#include "driver/serial/port_config.h"

namespace {

constexpr u8 kFifoOff = 0x00;

// With the FIFO enabled, a 16550 reports it in the top bits of IIR; earlier UARTs leave them 0.
bool fifoAnswers(const PortRecord& rec) {
    return (uartInDelayed(rec, uart::kIir) & uart::kIirFifoBits) != 0;
}

// The handlers leave FIFO mode first: a transmit-empty interrupt that came between would pour
// a FIFO's worth of bytes into a single holding register.
void fifoOff(PortRecord& rec) {
    rec.fifo = 0;
    uartOutDelayed(rec, uart::kFcr, kFifoOff);
}

}  // namespace

void FifoOff(Regs& r) {
    PortRecord* rec = uartPortOf(r);
    if (!rec) {
        r.ax = kRefusedAx;
        return;
    }
    // Single-byte mode before the probe: its 01h sets a 16550A's receive trigger to one byte,
    // and a handler still in FIFO mode would read the old trigger's worth from a FIFO that holds
    // fewer, taking the last byte again for each one missing.
    rec->fifo = 0;
    uartOutDelayed(*rec, uart::kFcr, uart::kFcrEnable);
    const bool has = fifoAnswers(*rec);
    fifoOff(*rec);
    r.ax = has ? 1 : 0;
}

void FifoOn(Regs& r) {
    PortRecord* rec = uartPortOf(r);
    if (!rec) {
        r.ax = kRefusedAx;
        return;
    }
    const u8 fcr = r.cl();
    r.ax = 0;
    if (!(fcr & (uart::kFcrEnable | uart::kFcrDmaMode))) return fifoOff(*rec);
    // Single-byte mode is safe whatever the UART does with the new value; FIFO mode is taken up
    // again only once the UART shows its FIFO on.
    rec->fifo = 0;
    uartOutDelayed(*rec, uart::kFcr, fcr);
    if (!fifoAnswers(*rec)) return fifoOff(*rec);
    rec->fifo = r.cx;
    // DOSBox's UART delivers the receive time-out only once IER is written after the FIFO came
    // on; writing it back unchanged costs a real 16550A nothing.
    uartOutDelayed(*rec, uart::kIer, uartInDelayed(*rec, uart::kIer));
    r.ax = 1;
}

void fifoRestore(PortRecord& rec) {
    if (!fifoMode(rec)) return;
    const u16 fcr = rec.fifo;
    rec.fifo = 0;
    uartOutDelayed(rec, uart::kFcr, lowByte(fcr));
    if (!fifoAnswers(rec)) return fifoOff(rec);
    rec.fifo = fcr;
}
