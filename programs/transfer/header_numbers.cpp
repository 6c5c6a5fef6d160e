/*
 * Parses and prints numbers as digits; putNumber collects them lowest first and writes them out in
 * reverse, with no NUL after them.
 */
#include "programs/transfer/header_numbers.h"

namespace transfer {

u32 number(const char*& at, u32 base) {
    u32 n = 0;
    for (; *at >= '0' && *at < char('0' + base) && *at <= '9'; ++at) n = n * base + u32(*at - '0');
    while (*at == ' ') ++at;
    return n;
}

char* putNumber(char* to, u32 n, u32 base) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = char('0' + n % base);
        n /= base;
    } while (n);
    while (count) *to++ = digits[--count];
    return to;
}

}  // namespace transfer
