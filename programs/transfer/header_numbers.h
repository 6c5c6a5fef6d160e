// The numbers of a file's header, as ZMODEM and YMODEM carry them after the name: the length
// in decimal, the date and mode in octal, each ended by a blank.
#pragma once
#include "platform/platform.h"

namespace transfer {

// The number at `at` in `base`; `at` is moved past it and the blanks after.
u32 number(const char*& at, u32 base);
// Writes n in `base` at `to`; the end.
char* putNumber(char* to, u32 n, u32 base);

}  // namespace transfer
