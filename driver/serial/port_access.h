// Finding a port's record and reaching its UART.
#pragma once
#include "driver/serial/port_table.h"
#include "driver/serial/uart.h"

// The record of port p, or null when p names none of the 34 ports.
inline PortRecord* findPort(u16 p) { return isPortNumber(p) ? portTable[p] : nullptr; }

inline bool isOpen(const PortRecord& rec) { return rec.state == kPortOpen; }

// A base of 0 means no UART: such a record is never used for I/O.
inline bool hasUart(const PortRecord& rec) { return rec.base != 0; }

inline u8 uartIn(const PortRecord& rec, u16 reg) { return platform::inb(u16(rec.base + reg)); }
inline void uartOut(const PortRecord& rec, u16 reg, u8 value) {
    platform::outb(u16(rec.base + reg), value);
}

// What a look at LSR leaves in lineStatus: the UART's line status, beside the errors kept
// before and the port's error mark. Written with interrupts off: a step with them on may call
// it, and the handler's own marks are not written over.
inline void keepLineStatus(PortRecord& rec, u8 lsr) {
    const platform::InterruptsOff off;
    rec.lineStatus = u8(lsr | (rec.lineStatus & (uart::kLsrErrors | uart::kLsrFifoError)));
}

// Reading LSR clears its error bits, whichever step reads it: every LSR read of a port the
// driver serves goes through here, and keeps them in lineStatus, where INT 14h status finds them.
inline u8 lineStatusIn(PortRecord& rec) {
    const u8 lsr = uartIn(rec, uart::kLsr);
    if (lsr & uart::kLsrErrors) keepLineStatus(rec, lsr);
    return lsr;
}

// An access followed by the recovery delay that a UART or the 8259's mask register needs
// before the next one.
inline u8 inDelayed(u16 port) {
    const u8 v = platform::inb(port);
    platform::ioDelay();
    return v;
}
inline void outDelayed(u16 port, u8 value) {
    platform::outb(port, value);
    platform::ioDelay();
}
inline u8 uartInDelayed(const PortRecord& rec, u16 reg) { return inDelayed(u16(rec.base + reg)); }
inline void uartOutDelayed(const PortRecord& rec, u16 reg, u8 value) {
    outDelayed(u16(rec.base + reg), value);
}

// With its FIFO on, the UART queues up to 16 bytes each way.
constexpr u8 kFifoDepth = 16;
inline bool fifoMode(const PortRecord& rec) {
    return (rec.fifo & (uart::kFcrEnable | uart::kFcrDmaMode)) != 0;
}
// The receive FIFO's trigger level in the FIFO control value in force: 1, 4, 8 or 14 bytes.
inline u8 triggerLevel(const PortRecord& rec) {
    static constexpr u8 kLevels[4] = {1, 4, 8, 14};
    return kLevels[(rec.fifo >> 6) & 3];
}
// Empties one direction's FIFO (kFcrClearRx or kFcrClearTx). The value in force often carries
// both clear bits, and the other direction's bytes must stay.
inline void clearFifo(const PortRecord& rec, u8 clear) {
    constexpr u8 kBothClears = uart::kFcrClearRx | uart::kFcrClearTx;
    uartOut(rec, uart::kFcr, u8((rec.fifo & ~kBothClears) | clear));
}

// Reads a field that an interrupt handler may change under a waiting loop. Records are 62
// bytes apart, so no field can count on more than a 2-byte boundary; a wider one (rxBytes)
// bound to a reference of its plain type would be misaligned in every odd record.
template <typename T>
inline T volatileRead(const T& field) {
    static_assert(alignof(T) <= alignof(PortRecord), "read a field wider than 2 bytes as it is declared");
    return *static_cast<const volatile T*>(&field);
}

// The bytes a port's chain holds, read as declared (on a 2-byte boundary) and fresh: the
// barrier keeps the compiler from reusing a value read before an interrupt could change it.
inline u32 heldBytes(const PortRecord& rec) {
    platform::compilerBarrier();
    return rec.rxBytes;
}
