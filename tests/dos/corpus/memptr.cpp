// Pointers to members: functions (virtual and not, through a base and a second base) and
// data, and a call through one as a function's last act with stack arguments.
#include "corpus.h"

struct Other {
    long o = 7;
    virtual long other(long x) { return x + o; }
};
struct Machine {
    long acc = 1;
    virtual ~Machine() {}
    long add(long x) { return acc += x; }
    long mul(long x) { return acc *= x; }
    virtual long twist(long x) { return acc = acc * 2 - x; }
};
struct Turbo : Other, Machine {
    long twist(long x) override { return acc = acc * 3 + x; }
};

using Step = long (Machine::*)(long);

KEEP_CALL long tailMember(Machine* m, Step p, long a, long b, long c, long d) { return (m->*p)(a + b + c + d); }
KEEP_CALL long run(Machine& m, const Step* steps, int n, long x) {
    long last = 0;
    for (int i = 0; i < n; ++i) last = (m.*steps[i])(x + i);
    return last;
}
KEEP_CALL long field(const Machine& m, long Machine::*f) { return m.*f; }
KEEP_CALL long viaOther(Turbo& t, long (Other::*p)(long), long x) { return (t.*p)(x); }

int main() {
    printf("memptr\n");
    const Step steps[] = {&Machine::add, &Machine::mul, &Machine::twist, &Machine::add};
    Machine m;
    Turbo t;
    const long onMachine = run(m, steps, 4, 3);
    const long onTurbo = run(t, steps, 4, 3);
    printf("run %ld %ld\n", onMachine, onTurbo);
    const long added = tailMember(&m, &Machine::add, 1, 2, 3, 4);
    const long twisted = tailMember(&t, &Machine::twist, 1, 1, 1, 1);
    const long multiplied = tailMember(&m, &Machine::mul, 2, 0, 0, 0);
    printf("tail %ld %ld %ld\n", added, twisted, multiplied);
    printf("field %ld %ld other %ld\n", field(m, &Machine::acc), field(t, &Machine::acc), viaOther(t, &Other::other, 5));
    return failures;
}
