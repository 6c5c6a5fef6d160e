// The tick timers: one main countdown and one countdown for each port number, lowered by the
// timer tick while tickHook holds INT 1Ch.
#pragma once
#include "driver/core/standstill.h"
#include "driver/serial/port_table.h"

constexpr u8 kTimerTickVector = 0x1C;

extern u16 tickHooked;
extern FarPtr oldInt1C;
// Lowered by tickHook inside the timer interrupt: volatile, so that a wait reads them anew.
extern volatile u16 mainCount;
extern volatile u16 portCount[kPortCount];
extern u16 portTimerOn[kPortCount];
