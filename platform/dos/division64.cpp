// 64-bit division and remainder, which g++ -m16 compiles to calls (as any i386 compiler does).
// The compiler calls them with its own convention (-mregparm=3: the dividend in EDX:EAX, the
// divisor on the stack), so they are C++ compiled with the program's flags.
#include "platform/platform.h"

namespace {

using u64 = unsigned long long;
using i64 = long long;

// As a 32-bit DIV by zero would: the processor's divide error (INT 0).
[[noreturn]] void divideByZero() {
    asm volatile("xorl %%ecx, %%ecx\n\tdivl %%ecx" ::: "eax", "ecx", "edx");
    __builtin_unreachable();
}

u64 divide(u64 n, u64 d, u64& remainder) {
    if (d == 0) divideByZero();
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        remainder = u32(n) % u32(d);
        return u32(n) / u32(d);
    }
    // Long division, a bit of the quotient a step.
    u64 q = 0;
    u64 r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= u64(1) << bit;
        }
    }
    remainder = r;
    return q;
}

u64 magnitude(i64 v) { return v < 0 ? 0 - u64(v) : u64(v); }

}  // namespace

extern "C" {

u64 __udivdi3(u64 n, u64 d) {
    u64 r;
    return divide(n, d, r);
}

u64 __umoddi3(u64 n, u64 d) {
    u64 r;
    divide(n, d, r);
    return r;
}

// The quotient rounds toward zero; the remainder takes the dividend's sign.
i64 __divdi3(i64 n, i64 d) {
    u64 r;
    const u64 q = divide(magnitude(n), magnitude(d), r);
    return i64((n < 0) != (d < 0) ? 0 - q : q);
}

i64 __moddi3(i64 n, i64 d) {
    u64 r;
    divide(magnitude(n), magnitude(d), r);
    return i64(n < 0 ? 0 - r : r);
}

}  // extern "C"
