// Serving a port's UART at interrupt level: the steps that the single-port and the board
// handlers share. Each runs with interrupts disabled and reaches the UART at the record's base.
#pragma once
#include "contract/port_record.h"

// Passes of a handler's loop over one UART's causes: a UART that never reports "nothing
// pending" (none answers at the address, or it is stuck) must not keep the machine in the
// handler. A healthy one needs a few: its FIFO's bytes go in one or two.
constexpr u16 kHandlerPassLimit = 32;
// The bytes read from or written to any UART so far, wrapping: a handler's run that moved none
// made no progress.
u16 bytesMoved();

// Ends one port's share of an interrupt. A loop that ended below its pass bound had the UART
// settled. At the bound, a line without pace (an emulator's) can keep a healthy receiver from
// ever draining: writing IER off and on again drops the UART's line and raises it with the
// cause pending, so the edge-triggered 8259 requests again and the next interrupt goes on once
// the interrupted program has run. A cause that moves no byte pass after pass never clears
// (a broken part, a floating line): after kStuckInterrupts such interrupts in a row, or at once
// when no request would come again anyway, the UART's interrupts go off (IER 0) and the port is
// marked in error (lineStatus bit 80h) until it is opened again; the machine and the other
// ports go on.
constexpr u8 kStuckInterrupts = 8;
void endService(PortRecord& rec, bool atBound, u16 movedAtStart, u8 lastCause);
// Passes of a board handler: several ports' causes.
constexpr u16 kBoardPassLimit = 256;

// Serves the cause that an IIR value identifies; its FIFO bits tell how far the FIFO can be
// trusted.
void serveCause(PortRecord& rec, u8 iir);
