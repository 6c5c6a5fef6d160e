// setjmp and longjmp: out of nested calls with stack arguments, a value of 0 coming back as
// 1, a buffer used again; and the compiler's own __builtin_setjmp and __builtin_longjmp.
#include <setjmp.h>

#include "corpus.h"

jmp_buf where;
volatile long depthReached;

KEEP_CALL long dive(long depth, long limit, long a, long b, int value) {
    depthReached = depth;
    if (depth == limit) longjmp(where, value);
    return dive(depth + 1, limit, b, a + depth, value) + 1;
}

KEEP_CALL int attempt(long limit, int value) {
    volatile int passes = 0;
    const int got = setjmp(where);
    passes = passes + 1;
    if (got == 0) {
        dive(0, limit, 1, 2, value);
        return -1;
    }
    return got * 100 + passes * 10 + int(depthReached);
}

void* builtinBuffer[5];

KEEP_CALL void builtinThrow(long depth) {
    if (depth == 0) __builtin_longjmp(builtinBuffer, 1);
    builtinThrow(depth - 1);
}

KEEP_CALL int builtinAttempt(long depth) {
    if (__builtin_setjmp(builtinBuffer)) return int(depth) + 1000;
    builtinThrow(depth);
    return -1;
}

int main() {
    printf("setjmp\n");
    printf("attempt %d %d %d\n", attempt(5, 3), attempt(0, 0), attempt(9, 7));
    printf("builtin %d %d\n", builtinAttempt(3), builtinAttempt(0));
    check(attempt(0, 0) == 120, "zero comes back as one");
    return failures;
}
