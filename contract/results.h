// What the services answer in AL or AX, where the answer is not a value of their own.
#pragma once
#include "platform/platform.h"

// AL of a service that carries something out or refuses it.
constexpr u8 kDone = 0x00;
constexpr u8 kRefused = 0xFF;          // no such port, not open, already so, ...
constexpr u8 kNoBlock = 0xFE;          // PortOpen: the pool has no block for the receive chain
constexpr u8 kMarksCrossed = 0xFD;     // FlowEnable: the high water mark below the low one

// AX of a service that answers a register value, for a port it cannot serve (no such port, or
// no UART at its base); the same AX says a countdown does not run.
constexpr u16 kRefusedAx = 0x00FF;
constexpr u16 kRunning = 0x0000;
constexpr u16 kNotRunning = 0x00FF;

// AX of a service that answers a count or a status word: refused.
constexpr u16 kRefusedWord = 0xFFFF;
