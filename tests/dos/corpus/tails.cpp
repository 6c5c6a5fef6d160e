// Tail calls between functions of different shapes: more stack arguments, fewer, the same,
// a structure returned, and a chain that comes back through all of them.
#include "corpus.h"

KEEP_CALL long leaf(long a) { return a * 3 + 1; }
KEEP_CALL long four(long a, long b, long c, long d) { return a * 1000 + b * 100 + c * 10 + d; }
KEEP_CALL long five(long a, long b, long c, long d, long e) { return four(a + e, b, c, d); }
// Fewer arguments: the stack arguments are left behind.
KEEP_CALL long shrink(long a, long b, long c, long d, long e) { return leaf(a + b + c + d + e); }
// More: the callee needs stack the caller has not got.
KEEP_CALL long grow(long a) { return five(a, a + 1, a + 2, a + 3, a + 4); }
// The same shape, arguments moved about.
KEEP_CALL long same(long a, long b, long c, long d) { return four(d, c, b, a); }
KEEP_CALL long countdown(long n, long a, long b, long c) {
    if (n <= 0) return a + b + c;
    return countdown(n - 1, b, c, a + n);
}
struct Trio {
    long a, b, c;
};
KEEP_CALL Trio trio(long a, long b, long c, long d) { return Trio{a + d, b + d, c + d}; }
KEEP_CALL Trio trioAgain(long a, long b, long c, long d) { return trio(b, c, d, a); }
KEEP_CALL long chain(long x) { return x > 100 ? shrink(x, 1, 2, 3, 4) : same(x, x, x, x) + grow(x); }

int main() {
    printf("tails\n");
    printf("five %ld shrink %ld grow %ld same %ld\n", five(1, 2, 3, 4, 5), shrink(1, 2, 3, 4, 5), grow(1), same(1, 2, 3, 4));
    printf("countdown %ld %ld\n", countdown(10, 1, 2, 3), countdown(1000, 0, 0, 0));
    const Trio t = trioAgain(1, 2, 3, 4);
    printf("trio %ld %ld %ld\n", t.a, t.b, t.c);
    printf("chain %ld %ld\n", chain(5), chain(500));
    check(same(1, 2, 3, 4) == 4321, "same");
    return failures;
}
