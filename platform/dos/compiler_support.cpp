// The memory functions GCC emits calls to for copies and clears, even freestanding.
// String instructions with 16-bit addressing: DS:SI to ES:DI, and ES = DS here.
#include "platform/platform.h"

extern "C" {

void* memcpy(void* to, const void* from, usize n) {
    void* d = to;
    asm volatile("cld\n\trep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, usize n) {
    if (reinterpret_cast<usize>(to) <= reinterpret_cast<usize>(from)) return memcpy(to, from, n);
    // Overlap with the source below: copy downwards, from the last byte.
    void* d = static_cast<u8*>(to) + n - 1;
    const void* s = static_cast<const u8*>(from) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, usize n) {
    void* d = to;
    asm volatile("cld\n\trep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, usize n) {
    const u8* x = static_cast<const u8*>(a);
    const u8* y = static_cast<const u8*>(b);
    for (usize i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
