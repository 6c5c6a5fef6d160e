// A line format as the command lines write it, "8N1": word length 5 to 8, parity N, O or E,
// stop bits 1 or 2.
#pragma once
#include "platform/platform.h"

// The format as line control bits 4-0 (8N1 is 03h); false for anything else.
bool parseLineFormat(const char* text, u8& bits);
// The format the bits give back in text, "8N1": four characters with the 0.
void formatLineFormat(u8 bits, char text[4]);
