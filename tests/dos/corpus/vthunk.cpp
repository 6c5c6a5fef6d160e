// A variadic virtual method reached through a second base class: the this-adjusting thunk
// reads the stack above its return address and leaves by a jump to the method.
#include <stdarg.h>

#include "corpus.h"

struct First {
    virtual int first(int n, ...) { return n; }
    int x = 1;
};
struct Summer {
    virtual int sum(int n, ...) = 0;
    virtual int weighted(int n, ...) = 0;
    int base = 5;
};
struct Both : First, Summer {
    int sum(int n, ...) override;
    int weighted(int n, ...) override;
};

int Both::sum(int n, ...) {
    va_list ap;
    va_start(ap, n);
    int s = base;
    for (int i = 0; i < n; ++i) s += va_arg(ap, int);
    va_end(ap);
    return s;
}

int Both::weighted(int n, ...) {
    va_list ap;
    va_start(ap, n);
    long s = x;
    for (int i = 1; i <= n; ++i) s += long(i) * va_arg(ap, long);
    va_end(ap);
    return int(s);
}

KEEP_CALL int use(Summer* s, int k) { return s->sum(3, k, 2 * k, 3 * k); }
KEEP_CALL int useWeighted(Summer* s, long k) { return s->weighted(4, k, k + 1, k + 2, k + 3); }

int main() {
    printf("vthunk\n");
    Both both;
    int all = 0;
    for (int k = 0; k < 20; ++k) all += use(&both, k) + useWeighted(&both, k);
    printf("sum %d weighted %d all %d\n", use(&both, 7), useWeighted(&both, 9), all);
    check(use(&both, 7) == 5 + 42, "sum");
    printf("done\n");
    return failures;
}
