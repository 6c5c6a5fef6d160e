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
void requestAgainIfReceiving(const PortRecord& rec, u8 lastCause);
// Passes of a board handler: several ports' causes.
constexpr u16 kBoardPassLimit = 256;

// Serves the cause that an IIR value identifies; its FIFO bits tell how far the FIFO can be
// trusted.
void serveCause(PortRecord& rec, u8 iir);
