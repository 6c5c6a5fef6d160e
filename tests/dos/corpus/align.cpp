// Stack realignment: locals aligned beyond what the stack keeps, in functions with stack
// arguments and calls.
#include "corpus.h"

using uptr = decltype(sizeof 0);

KEEP_CALL long use(const long* v, int n) {
    long s = 0;
    for (int i = 0; i < n; ++i) s = s * 7 + v[i];
    return s;
}
KEEP_CALL int aligned16(long a, long b, long c, long d) {
    alignas(16) long v[4] = {a, b, c, d};
    const bool ok = (reinterpret_cast<uptr>(v) & 15) == 0;
    return int(use(v, 4) % 10007) * 2 + (ok ? 1 : 0);
}
KEEP_CALL int aligned32(long a, long b, long c, long d, long e) {
    alignas(32) long v[8] = {a, b, c, d, e, a + e, b + d, c};
    const bool ok = (reinterpret_cast<uptr>(v) & 31) == 0;
    return int(use(v, 8) % 10007) * 2 + (ok ? 1 : 0);
}
// The caller's stack unaligned by a word: the callee realigns all the same.
KEEP_CALL int offByOne(long a, long b, long c, long d, long e) {
    volatile char pad[3] = {1, 2, 3};
    return aligned16(a + pad[0], b, c, d) + aligned32(a, b + pad[2], c, d, e);
}

int main() {
    printf("align\n");
    const int r1 = aligned16(1, 2, 3, 4);
    const int r2 = aligned32(5, 6, 7, 8, 9);
    const int r3 = offByOne(1, 2, 3, 4, 5);
    printf("aligned %d %d %d\n", r1, r2, r3);
    check((r1 & 1) && (r2 & 1), "alignment");
    return failures;
}
