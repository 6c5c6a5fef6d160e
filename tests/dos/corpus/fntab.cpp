// Function-pointer tables, and tail calls through them with arguments on the stack.
#include "corpus.h"

KEEP_CALL long addOne(long x) { return x + 1; }
KEEP_CALL long twice(long x) { return x * 2; }
KEEP_CALL long negate(long x) { return -x; }
KEEP_CALL long square(long x) { return x * x; }

long (*const table[])(long) = {addOne, twice, negate, square};

// The pointer's call is the function's last act, its arguments partly on the stack.
KEEP_CALL long callLast(long (*f)(long), long a, long b, long c) { return f(a + b + c); }
KEEP_CALL long viaTable(unsigned i, long a, long b, long c) { return table[i % 4](a - b + c); }
KEEP_CALL long apply(long (*const* t)(long), int n, long x) {
    for (int i = 0; i < n; ++i) x = t[i](x);
    return x;
}

using Binary = long (*)(long, long, long, long, long);
KEEP_CALL long mix(long a, long b, long c, long d, long e) { return a - b + c - d + e; }
KEEP_CALL long weigh(long a, long b, long c, long d, long e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }
KEEP_CALL long pick(Binary f, long a, long b, long c, long d, long e) { return f(e, d, c, b, a); }

int main() {
    printf("fntab\n");
    for (long x = -2; x <= 3; ++x) {
        printf("%ld: %ld %ld %ld %ld\n", x, callLast(addOne, x, 1, 2), callLast(square, x, x, x),
               viaTable(unsigned(x + 2), x, 3, 5), viaTable(unsigned(x + 5), 10, x, 1));
    }
    printf("apply %ld %ld\n", apply(table, 4, 3), apply(table + 1, 3, -7));
    printf("pick %ld %ld\n", pick(mix, 1, 2, 3, 4, 5), pick(weigh, 1, 2, 3, 4, 5));
    check(callLast(square, 1, 2, 3) == 36, "callLast");
    check(pick(weigh, 1, 2, 3, 4, 5) == 35, "pick");
    return failures;
}
