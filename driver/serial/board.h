// The two multiport boards: their records and settings.
#pragma once
#include "platform/platform.h"

struct BoardRecord {
    u8 vector;         // interrupt vector of the board's IRQ
    u8 picMask;        // ANDed into the 8259 mask to enable that IRQ
    FarPtr oldVector;  // what vector held before the board's interrupt was installed
    FarPtr isr;        // the board's handler
    u16 statusPort;    // I/O address of the board's interrupt status register
};

struct BoardSettings {
    u16 type;         // how the handler finds the pending port
    u16 firstPortX2;  // first port number times 2
    u16 active;       // 1 while the board's interrupt is installed
    u16 released;     // 1 once a close has released it
    u16 pollCount;    // ports a type 8 board polls
};

constexpr u8 kBoardCount = 2;
constexpr u8 kBoardA = 0;
constexpr u8 kBoardB = 1;

extern BoardRecord boardRecord[kBoardCount];
extern BoardSettings boardSettings[kBoardCount];

// Load-time state of both boards (part of portTableLoad).
void boardsLoad();

// DL selects a board: 0 is board A, anything else board B.
constexpr u8 boardOf(u8 dl) { return dl == 0 ? kBoardA : kBoardB; }
