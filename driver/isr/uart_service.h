// Serving a port's UART at interrupt level: the steps that the single-port and the board
// handlers share. Each runs with interrupts disabled and reaches the UART at the record's base.
#pragma once
#include "contract/port_record.h"

// Passes of a handler's loop over one UART's causes: a UART that never reports "nothing
// pending" (none answers at the address, or it is stuck) must not keep the machine in the
// handler. A healthy one needs a few: its FIFO's bytes go in one or two.
constexpr u16 kHandlerPassLimit = 32;
// A line without pace (an emulator's) can keep a healthy receiver from ever draining, so the
// bound ends a receive that is still going on. Writing IER off and on again drops the UART's
// line and raises it with the cause pending: the edge-triggered 8259 requests again, and the
// next interrupt goes on, once the interrupted program has run.
void RequestAgainIfReceiving(const PortRecord& rec, u8 lastCause);
// Passes of a board handler: several ports' causes.
constexpr u16 kBoardPassLimit = 256;

// Serves the cause that an IIR value identifies; its FIFO bits tell how far the FIFO can be
// trusted.
void ServeCause(PortRecord& rec, u8 iir);
// Up to one FIFO's worth of the block, while the transmitter may be fed.
void SendBurst(PortRecord& rec);
// Whether fillTransmitter could give anything, so whether LSR is worth a look.
bool mayFeed(const PortRecord& rec);
// Gives an empty holding register what it is owed: an XOFF first, else the block's next bytes
// if they may go out. False when it has nothing to give.
bool fillTransmitter(PortRecord& rec);
// Appends a received byte to the receive chain; false when the tail block is full and the pool
// has no block to follow it: the byte stays uncounted and the next one is written over it.
bool StoreByte(PortRecord& rec, u8 c);

// Sends XOFF once stored bytes have brought the count to highWater, as soon as the holding
// register is free, bytes waiting or not: a line that never pauses (an emulator's) would
// otherwise never see it. While the holding register is full the XOFF is owed, and
// fillTransmitter sends it ahead of the block when it empties.
void ThrottlePeer(PortRecord& rec);
