// alloca and variable-length arrays: the frame's size known only at run time.
#include "corpus.h"

KEEP_CALL long withAlloca(int n, long seed) {
    long* v = static_cast<long*>(__builtin_alloca(sizeof(long) * unsigned(n)));
    for (int i = 0; i < n; ++i) v[i] = seed + i * i;
    unsigned long s = 0;  // wraps as it must on both
    for (int i = n - 1; i >= 0; --i) s = s * 3 + static_cast<unsigned long>(v[i]);
    return long(s);
}
KEEP_CALL long withArray(int n, long a, long b, long c) {
    long v[n];
    for (int i = 0; i < n; ++i) v[i] = a * i + b - c;
    long s = 0;
    for (int i = 0; i < n; ++i) s += v[i] ^ i;
    return s;
}
// A run-time sized array in each pass of a loop, and one passed down.
KEEP_CALL long down(const long* v, int n) { return n == 0 ? 0 : v[n - 1] + 2 * down(v, n - 1); }
KEEP_CALL long loops(int rounds) {
    long total = 0;
    for (int r = 1; r <= rounds; ++r) {
        long v[r];
        for (int i = 0; i < r; ++i) v[i] = r - i;
        total += down(v, r);
    }
    return total;
}

int main() {
    printf("alloca\n");
    printf("alloca %ld %ld\n", withAlloca(1, 5), withAlloca(17, -3));
    printf("array %ld %ld\n", withArray(3, 1, 2, 3), withArray(40, 7, -8, 9));
    printf("loops %ld\n", loops(12));
    check(withAlloca(1, 5) == 5, "alloca");
    return failures;
}
