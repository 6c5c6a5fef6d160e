// What the configuration services share: the UART they address, and how they refuse.
#pragma once
#include "driver/serial/port_access.h"

// AX of a service whose result is a register value, for a port it cannot serve.
constexpr u16 kRefused = 0x00FF;

// The record of port DL when it has a UART to address; null for a number past the table or
// a record whose base is 0, which the services then leave alone.
inline PortRecord* uartPortOf(const Regs& r) {
    PortRecord* rec = findPort(r.dl());
    return rec && hasUart(*rec) ? rec : nullptr;
}
