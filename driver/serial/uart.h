// 8250-family UART registers as offsets from a port's base, and the bits the driver uses;
// the 8259's ports.
#pragma once
#include "platform/platform.h"

namespace uart {
constexpr u16 kData = 0;        // read: receive buffer; write: transmit holding; DLAB: divisor low
constexpr u16 kIer = 1;         // interrupt enable; DLAB: divisor high
constexpr u16 kIir = 2;         // read: interrupt identification
constexpr u16 kFcr = 2;         // write: FIFO control
constexpr u16 kLcr = 3;         // line control
constexpr u16 kMcr = 4;         // modem control
constexpr u16 kLsr = 5;         // line status
constexpr u16 kMsr = 6;         // modem status

constexpr u8 kIerAll = 0x0F;    // received data, THR empty, line status, modem status

constexpr u8 kIirNone = 0x01;
constexpr u8 kIirLineStatus = 0x06;
constexpr u8 kIirReceived = 0x04;
constexpr u8 kIirTimeout = 0x0C;
constexpr u8 kIirTransmit = 0x02;
constexpr u8 kIirModem = 0x00;
constexpr u8 kIirCauseMask = 0x0F;
constexpr u8 kIirFifoBits = 0xC0;

constexpr u8 kFcrEnable = 0x01;
constexpr u8 kFcrClearRx = 0x02;
constexpr u8 kFcrClearTx = 0x04;
constexpr u8 kFcrDmaMode = 0x08;

constexpr u8 kLcrBreak = 0x40;
constexpr u8 kLcrDlab = 0x80;

constexpr u8 kMcrDtr = 0x01;
constexpr u8 kMcrRts = 0x02;
constexpr u8 kMcrOut2 = 0x08;  // lets the UART drive its IRQ line on a PC
constexpr u8 kMcrLoop = 0x10;

constexpr u8 kLsrDataReady = 0x01;
constexpr u8 kLsrOverrun = 0x02;
constexpr u8 kLsrErrors = 0x1E;  // overrun, parity, framing, break: cleared by the read
constexpr u8 kLsrThrEmpty = 0x20;
constexpr u8 kLsrTxEmpty = 0x40;
constexpr u8 kLsrFifoError = 0x80;  // a 16550A's error in its receive FIFO
}  // namespace uart

namespace pic {
constexpr u16 kCommand = 0x20;
constexpr u16 kMask = 0x21;
constexpr u8 kEoi = 0x20;  // non-specific end of interrupt
}  // namespace pic
