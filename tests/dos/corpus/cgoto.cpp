// Computed goto: a small interpreter dispatching through a table of label addresses, in a
// function with stack arguments as well as in a leaf.
#include "corpus.h"

enum Op : unsigned char { Push, Add, Mul, Dup, Swap, Jnz, Dec, Halt };

KEEP_CALL long run(const unsigned char* code, long a, long b, long c, long d) {
    static const void* const ops[] = {&&push, &&add, &&mul, &&dup, &&swap, &&jnz, &&dec, &&halt};
    long stack[16] = {a, b, c, d};
    int sp = 4;
    const unsigned char* pc = code;
#define NEXT goto* ops[*pc++]
    NEXT;
push:
    stack[sp++] = *pc++;
    NEXT;
add:
    --sp;
    stack[sp - 1] += stack[sp];
    NEXT;
mul:
    --sp;
    stack[sp - 1] *= stack[sp];
    NEXT;
dup:
    stack[sp] = stack[sp - 1];
    ++sp;
    NEXT;
swap: {
    const long t = stack[sp - 1];
    stack[sp - 1] = stack[sp - 2];
    stack[sp - 2] = t;
}
    NEXT;
jnz: {
    const unsigned char target = *pc++;
    if (stack[sp - 1] != 0) pc = code + target;
}
    NEXT;
dec:
    --stack[sp - 1];
    NEXT;
halt:
#undef NEXT
    long s = 0;
    for (int i = 0; i < sp; ++i) s = s * 31 + stack[i];
    return s;
}

KEEP_CALL int classify(int v) {
    static const void* const where[] = {&&zero, &&one, &&many};
    goto* where[v < 0 ? 0 : v > 1 ? 2 : v];
zero:
    return 100;
one:
    return 200;
many:
    return 300 + v;
}

int main() {
    printf("cgoto\n");
    // a*b + c + d, then a loop: counter 5 on top, accumulating 3 each pass.
    const unsigned char program[] = {Mul, Add, Add, Push, 0, Push, 5, Swap, Push, 3, Add, Swap, Dec, Jnz, 7, Halt};
    printf("run %ld %ld\n", run(program, 2, 3, 4, 5), run(program, -1, 7, 0, 9));
    printf("classify %d %d %d %d\n", classify(-4), classify(1), classify(0), classify(9));
    return failures;
}
