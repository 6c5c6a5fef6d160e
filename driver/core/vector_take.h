// How the driver takes a software vector for one of its entries (INT 14h, 1Ch, 1Bh).
#pragma once
#include "platform/platform.h"

// Reads the vector and points it at the entry in one interrupts-off stretch, so that no
// interrupt reaches the entry before the handler it passes on to is kept; returns that one.
FarPtr takeVector(u8 vector, platform::Entry entry);
