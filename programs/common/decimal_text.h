// A number in decimal, for programs that build their own lines without printf.
#pragma once
#include "platform/platform.h"

constexpr int kDecimalTextSize = 11;  // the ten digits of the largest u32, and the 0

// The digits of n, most significant first, ended by a 0; returns how many.
inline int formatDecimal(u32 n, char (&text)[kDecimalTextSize]) {
    char reversed[kDecimalTextSize - 1];
    int count = 0;
    do {
        reversed[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    for (int i = 0; i < count; ++i) text[i] = reversed[count - 1 - i];
    text[count] = 0;
    return count;
}
