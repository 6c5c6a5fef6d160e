// The tick timers: one main countdown and one countdown for each port number, lowered by the
// timer tick while tickHook holds INT 1Ch.
#pragma once
#include "driver/serial/port_table.h"

constexpr u8 kTimerTickVector = 0x1C;

extern u16 tickHooked;
extern FarPtr oldInt1C;
// Lowered by tickHook inside the timer interrupt: volatile, so that a wait reads them anew.
extern volatile u16 mainCount;
extern volatile u16 portCount[kPortCount];
extern u16 portTimerOn[kPortCount];

// Waits until the countdown is 0; false once it has stood still for the bound of a wait on
// what an interrupt moves (about a second): the ticks no longer reach the hook (a port or
// board put on IRQ 0, a program on INT 1Ch that does not pass them on).
bool countedDown(const volatile u16& count);
