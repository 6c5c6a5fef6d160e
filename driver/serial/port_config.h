// What the configuration services share: finding the port whose UART they address.
#pragma once
#include "driver/serial/port_access.h"

// The record of port DL when it has a UART to address; null for a number past the table or
// a record whose base is 0, which the services then leave alone.
inline PortRecord* uartPortOf(const Regs& r) {
    PortRecord* rec = findPort(r.dl());
    return rec && hasUart(*rec) ? rec : nullptr;
}

// Sets the UART's FIFO as the record holds it, or the record to single-byte mode when the UART
// shows no FIFO. An opening calls it: another program, or another record naming the UART, may
// have left its FIFO at a lower trigger level, and a burst read to the record's level from a
// FIFO holding fewer takes the last byte again for each one missing.
void fifoRestore(PortRecord& rec);
