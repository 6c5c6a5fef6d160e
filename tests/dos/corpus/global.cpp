// Global objects with constructors and destructors, in order, a global initialised by a
// call, function-local statics, and atexit: what runs after main prints too.
#include "corpus.h"

extern "C" int atexit(void (*function)());

KEEP_CALL int compute(int n) { return n * n + 1; }

struct Noisy {
    const char* name;
    int value;
    Noisy(const char* n, int v) : name(n), value(v) { printf("construct %s %d\n", name, value); }
    ~Noisy() { printf("destroy %s %d\n", name, value); }
};

int counter = compute(6);
Noisy first("first", counter);
Noisy second("second", first.value * 2);
static Noisy third("third", second.value + counter);

KEEP_CALL Noisy& local() {
    static Noisy inside("inside", 99);
    ++inside.value;
    return inside;
}

void afterMain() { printf("atexit %d\n", counter); }

int main() {
    printf("global\n");
    printf("main %d %d %d\n", counter, second.value, third.value);
    atexit(afterMain);
    const int once = local().value;
    const int twice = local().value;
    printf("local %d %d\n", once, twice);
    counter = 5;
    check(third.value == 111, "third");
    return failures;
}
