// Deep and mutual recursion, with stack arguments and without.
#include "corpus.h"

KEEP_CALL unsigned ackermann(unsigned m, unsigned n) {
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

KEEP_CALL bool isOdd(unsigned n);
KEEP_CALL bool isEven(unsigned n) { return n == 0 ? true : isOdd(n - 1); }
KEEP_CALL bool isOdd(unsigned n) { return n == 0 ? false : isEven(n - 1); }

// Five arguments, two of them on the stack, and work after the call.
KEEP_CALL long rotate(long n, long a, long b, long c, long d) {
    if (n == 0) return a * 1000 + b * 100 + c * 10 + d;
    return rotate(n - 1, b, c, d, a) + n;
}

KEEP_CALL unsigned fib(unsigned n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

// Mutual recursion through three functions of different shapes.
KEEP_CALL long stepB(long n, long acc, long k);
KEEP_CALL long stepA(long n) { return n <= 0 ? 0 : stepB(n - 1, n, 3) + 1; }
KEEP_CALL long stepC(long n, long acc, long k, long j) { return stepA(n) + acc * k - j; }
KEEP_CALL long stepB(long n, long acc, long k) { return stepC(n, acc, k, n & 7); }

int main() {
    printf("recur\n");
    printf("ackermann %u %u %u\n", ackermann(1, 5), ackermann(2, 3), ackermann(2, 10));
    printf("even %d %d odd %d %d\n", isEven(100), isEven(77), isOdd(151), isOdd(200));
    printf("rotate %ld %ld\n", rotate(7, 1, 2, 3, 4), rotate(30, 4, 3, 2, 1));
    printf("fib %u %u\n", fib(10), fib(18));
    printf("steps %ld %ld\n", stepA(10), stepA(25));
    check(fib(18) == 2584, "fib");
    check(ackermann(2, 3) == 9, "ackermann");
    return failures;
}
