// Lambdas (captures by value and by reference, generic, recursive through a function
// pointer) and templates (recursive, variadic, a type-erased callable of the program's own).
#include "corpus.h"

template <int N>
struct Factorial {
    static constexpr long value = N * Factorial<N - 1>::value;
};
template <>
struct Factorial<0> {
    static constexpr long value = 1;
};

template <typename... T>
KEEP_CALL long sumAll(T... v) {
    return (0L + ... + long(v));
}

template <typename T, int N>
KEEP_CALL T largest(const T (&v)[N]) {
    T best = v[0];
    for (const T& x : v) best = x > best ? x : best;
    return best;
}

// A callable behind a pointer and a function that knows its type.
class Callback {
public:
    template <typename F>
    explicit Callback(F& f) : object_(&f), call_([](void* o, long x) { return (*static_cast<F*>(o))(x); }) {}
    long operator()(long x) const { return call_(object_, x); }

private:
    void* object_;
    long (*call_)(void*, long);
};

KEEP_CALL long applyTwice(const Callback& f, long x) { return f(f(x)); }

template <typename F>
KEEP_CALL long fold(F f, long start, int n) {
    for (int i = 0; i < n; ++i) start = f(start, i);
    return start;
}

int main() {
    printf("lambda\n");
    long total = 0;
    int calls = 0;
    auto add = [&total, &calls](long x) {
        ++calls;
        total += x;
        return total;
    };
    const long k = 3;
    auto scale = [k](long x) { return x * k + 1; };
    Callback a(add);
    Callback s(scale);
    const long viaAdd = applyTwice(a, 5);
    const long viaScale = applyTwice(s, 5);
    printf("twice %ld %ld calls %d total %ld\n", viaAdd, viaScale, calls, total);
    auto generic = [](auto x, auto y) { return x * 10 + y; };
    printf("fold %ld %ld\n", fold(generic, 1, 5), fold([](long acc, int i) { return acc - i * i; }, 100, 10));
    printf("factorial %ld sum %ld\n", Factorial<12>::value, sumAll(1, 2L, short(3), 'a', 100000L));
    const int ints[] = {3, -9, 27, 14};
    const long longs[] = {-5, -2, -7};
    printf("largest %d %ld\n", largest(ints), largest(longs));
    long (*const plain)(long) = [](long x) { return x < 2 ? x : x * 2 - 1; };
    printf("plain %ld\n", plain(21));
    check(Factorial<12>::value == 479001600L, "factorial");
    return failures;
}
