// Structures passed and returned by value, small and large.
#include "corpus.h"

struct Small {
    short a, b;
};
struct Pair {
    long x, y, z;
};
struct Big {
    long v[10];
};

KEEP_CALL Small makeSmall(short a, short b) { return Small{short(a * 2), short(b - a)}; }
KEEP_CALL Pair makePair(long x, long y, long z) { return Pair{x + y, y + z, z + x}; }
KEEP_CALL Big makeBig(long seed) {
    Big b{};
    for (int i = 0; i < 10; ++i) b.v[i] = seed * i - i * i;
    return b;
}
KEEP_CALL long sumBig(Big b, long k) {
    long s = 0;
    for (int i = 0; i < 10; ++i) s += b.v[i] * k;
    return s;
}
KEEP_CALL Pair swapPair(Pair p, Small s) { return Pair{p.z + s.a, p.y + s.b, p.x}; }
KEEP_CALL Big twiceBig(const Big& in) {
    Big out = in;
    for (long& v : out.v) v *= 2;
    return out;
}
// A returned structure passed straight on: the caller's return slot is the callee's.
KEEP_CALL Pair chained(long a) { return swapPair(makePair(a, a + 1, a + 2), makeSmall(short(a), 9)); }

int main() {
    printf("byval\n");
    const Small s = makeSmall(7, 3);
    printf("small %d %d\n", s.a, s.b);
    const Pair p = makePair(1, 20, 300);
    printf("pair %ld %ld %ld\n", p.x, p.y, p.z);
    const Pair q = swapPair(p, s);
    printf("swap %ld %ld %ld\n", q.x, q.y, q.z);
    const Big b = makeBig(5);
    printf("big %ld %ld sum %ld\n", b.v[3], b.v[9], sumBig(b, 3));
    printf("twice %ld\n", sumBig(twiceBig(b), 1));
    const Pair c = chained(4);
    printf("chained %ld %ld %ld\n", c.x, c.y, c.z);
    check(sumBig(twiceBig(b), 1) == 2 * sumBig(b, 1), "twice");
    return failures;
}
