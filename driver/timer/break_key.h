// The break key: while breakHook holds INT 1Bh, a press of Ctrl-Break only sets breakSeen.
#pragma once
#include "platform/platform.h"

constexpr u8 kBreakKeyVector = 0x1B;

extern u16 breakHooked;
extern FarPtr oldInt1B;
// Set by breakHook inside the keyboard interrupt: volatile, so that a reader reads it anew.
extern volatile u16 breakSeen;
