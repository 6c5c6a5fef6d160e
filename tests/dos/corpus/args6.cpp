// More than three arguments, and variadic functions of the program's own.
#include <stdarg.h>

#include "corpus.h"

KEEP_CALL long six(long a, long b, long c, long d, long e, long f) { return a - b + c * d - e + f * 2; }
KEEP_CALL long long wide(char c, short s, long long w, int i, long long v) {
    return (w << 3) + v * i - c + s;
}
KEEP_CALL int sumList(int n, va_list ap) {
    int s = 0;
    for (int i = 0; i < n; ++i) s += va_arg(ap, int) * (i + 1);
    return s;
}
KEEP_CALL int sum(int n, ...) {
    va_list ap;
    va_start(ap, n);
    const int s = sumList(n, ap);
    va_end(ap);
    return s;
}
// Mixed widths through the ellipsis, and a va_list copied half way.
KEEP_CALL long long mixed(const char* kinds, ...) {
    va_list ap;
    va_start(ap, kinds);
    long long s = 0;
    va_list again = {};
    for (const char* k = kinds; *k != 0; ++k) {
        if (k == kinds + 1) va_copy(again, ap);
        if (*k == 'i') s = s * 3 + va_arg(ap, int);
        if (*k == 'l') s = s * 5 + va_arg(ap, long);
        if (*k == 'w') s = s * 7 + va_arg(ap, long long);
        if (*k == 's') s = s * 11 + *va_arg(ap, const char*);
    }
    if (kinds[0] != 0 && kinds[1] != 0) {
        s += va_arg(again, int);
        va_end(again);
    }
    va_end(ap);
    return s;
}
struct Point {
    int x, y;
};
KEEP_CALL int points(int n, ...) {
    va_list ap;
    va_start(ap, n);
    int s = 0;
    for (int i = 0; i < n; ++i) {
        const Point p = va_arg(ap, Point);
        s += p.x * 10 + p.y;
    }
    va_end(ap);
    return s;
}

int main() {
    printf("args6\n");
    printf("six %ld %ld\n", six(1, 2, 3, 4, 5, 6), six(-9, 8, -7, 6, -5, 4));
    print64("wide", static_cast<unsigned long long>(wide('a', -3, 0x123456789LL, 7, -1000000000000LL)));
    printf("sum %d %d %d\n", sum(0), sum(3, 1, 2, 3), sum(8, 1, 1, 2, 3, 5, 8, 13, 21));
    print64("mixed", static_cast<unsigned long long>(mixed("ilwsi", 4, 100000L, 0x100000000LL, "Q", -2)));
    printf("points %d\n", points(3, Point{1, 2}, Point{3, 4}, Point{5, 6}));
    check(sum(3, 1, 2, 3) == 14, "sum");
    return failures;
}
