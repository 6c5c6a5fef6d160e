// Members of the start-up and teardown chains, one per subsystem, run in table order.
#pragma once
#include "platform/platform.h"

using ChainMember = void (*)(Regs& r);

// Start-up: only poolStartup reads registers (BX offset, DX segment, CX blocks).
void poolStartup(Regs& r);    // driver/core
void timerStartup(Regs& r);   // driver/timer
void breakStartup(Regs& r);   // driver/timer
void serialStartup(Regs& r);  // driver/bios

// Teardown.
void timerTeardown(Regs& r);   // driver/timer
void breakTeardown(Regs& r);   // driver/timer
void serialTeardown(Regs& r);  // driver/bios

// Load-time state of the port table and settings (driver/serial).
void portTableLoad();
// Load-time state of the INT 14h hook: not taken (driver/bios).
void serialLoad();
// Load-time state of the timers and the break key: no hook, every count 0 (driver/timer).
void timerLoad();
void breakLoad();
