// KVRUN's filter in front of the driver's INT 14h hook: while a child runs, its AH=00h
// initialisations of KVRUN's port would set the line back to a BIOS rate (a child that
// initialises at 9600 would drop a 115200 line). The filter answers them with the port's
// status instead, as if the line had been set; every other request goes on untouched.
#pragma once
#include "platform/platform.h"

constexpr u8 kBiosSerial = 0x14;

// Whether the filter answers this INT 14h request itself instead of passing it on.
bool filterKeepsLine(const Regs& request, u8 port);

// Puts the filter on INT 14h for port, in front of whoever holds the vector now.
void installLineFilter(u8 port);
// Gives INT 14h back to the handler the filter found there. False when the vector no longer
// led to the filter (the child left a hook of its own on it, now cut off).
bool removeLineFilter();
