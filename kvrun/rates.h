// The line rates the driver offers and how each is set: 110 to 9600 baud by INT 14h's own
// baud index, the four above by their line set-up services with baud index 0.
#pragma once
#include "platform/platform.h"

struct RateSetting {
    u32 rate;
    u16 service;    // 0: INT 14h AH=00h; else the line set-up service's function code
    u8 baudIndex;   // bits 7-5 of the line byte
};

// Null for a rate the driver does not offer.
const RateSetting* rateSetting(u32 rate);
