// KVRUN's port under the driver: opened with DTR and RTS on, its line, FIFO and flow
// control set as the options say, and closed again with the interrupt controller's mask
// bit and the UART's FIFO as they were before.
#pragma once
#include "programs/kvrun/options.h"

// PoolTooSmall: XON/XOFF cannot keep room for what arrives after XOFF at the rate.
enum class PortSetup : u8 { Ready, NoRate, PoolTooSmall, NoUart, Refused, NoBlock };

// The driver is loaded with blocks buffer blocks in its pool. Anything but Ready leaves the
// port closed.
PortSetup openPort(const RunOptions& options, int blocks);
void closePort(const RunOptions& options);
