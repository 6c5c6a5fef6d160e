// What the configuration services share: finding the port whose UART they address.
#pragma once
#include "driver/serial/port_access.h"

// The record of port DL when it has a UART to address; null for a number past the table or
// a record whose base is 0, which the services then leave alone.
inline PortRecord* uartPortOf(const Regs& r) {
    PortRecord* rec = findPort(r.dl());
    return rec && hasUart(*rec) ? rec : nullptr;
}
