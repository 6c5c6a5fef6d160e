// Writes to a port's transmit holding register, and what the driver knows of its transmitter
// from them: while no byte was written since a line status read showed the holding and the
// shift register both empty, they still are, and an INT 14h receive reports those two bits
// without reading LSR. Only the driver writes there while a port is open.
#pragma once
#include "driver/serial/port_access.h"

constexpr u8 kTransmitterEmpty = uart::kLsrThrEmpty | uart::kLsrTxEmpty;

// Per port: nonzero while the transmitter is known empty. Set with interrupts off, right after
// the read that showed it; cleared before every write to the holding register (holdingWrite,
// or once before a burst of a block's bytes), and at opening.
extern u8 transmitterKnownEmpty[kPortCount];

inline u8& knownEmpty(const PortRecord& rec) { return transmitterKnownEmpty[&rec - portTable[0]]; }

inline void holdingWrite(PortRecord& rec, u8 c) {
    knownEmpty(rec) = 0;
    uartOut(rec, uart::kData, c);
}

// LSR as a status read takes it: the error bits it clears are kept in lineStatus, and the
// transmitter is marked empty when it shows so. Interrupts are off: a handler's write between
// the read and the mark would leave the mark wrong.
inline u8 lineStatusMarked(PortRecord& rec) {
    const u8 lsr = lineStatusIn(rec);
    if ((lsr & kTransmitterEmpty) == kTransmitterEmpty) knownEmpty(rec) = 1;
    return lsr;
}
