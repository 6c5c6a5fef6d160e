// Virtual calls with multiple and virtual inheritance.
#include "corpus.h"

// Objects are called through references and pointers to their bases, and the printed numbers show
// which override ran. Left and Right share one virtual Base, so Both holds a single b, and the 11
// that main stores there is read through either side. Shapes are summed through pointers that own
// nothing.
struct Base {
    virtual ~Base() {}
    virtual int id() const { return 1; }
    int b = 10;
};
struct Left : virtual Base {
    int id() const override { return 2; }
    virtual int left() const { return l + b; }
    int l = 20;
};
struct Right : virtual Base {
    virtual int right() const { return r + b; }
    int r = 30;
};
struct Both : Left, Right {
    int id() const override { return 4; }
    int left() const override { return l * 3; }
    int right() const override { return r * 2 + b + both; }
    int both = 40;
};
struct Shape {
    virtual ~Shape() {}
    virtual long area(long scale) const = 0;
};
struct Square : Shape {
    long side;
    explicit Square(long s) : side(s) {}
    long area(long scale) const override { return side * side * scale; }
};
struct Oblong : Square {
    long other;
    Oblong(long s, long o) : Square(s), other(o) {}
    long area(long scale) const override { return side * other * scale; }
};

KEEP_CALL int viaBase(const Base& x) { return x.id() * 100 + x.b; }
KEEP_CALL int viaLeft(const Left& x) { return x.left() + x.id(); }
// For a Both, right() is 30 * 2 + 11 + 40 = 111, id() is 4 although Right has no override, and b
// adds 11: 126.
KEEP_CALL int viaRight(const Right& x) { return x.right() + x.id() + x.b; }
KEEP_CALL long total(const Shape* const* shapes, int n, long scale) {
    long sum = 0;
    for (int i = 0; i < n; ++i) sum += shapes[i]->area(scale);
    return sum;
}

int main() {
    printf("virt\n");
    Base base;
    Left left;
    Right right;
    Both both;
    both.b = 11;
    printf("base %d %d %d %d\n", viaBase(base), viaBase(left), viaBase(right), viaBase(both));
    printf("left %d %d\n", viaLeft(left), viaLeft(both));
    printf("right %d %d\n", viaRight(right), viaRight(both));
    Square s(3);
    Oblong o(4, 5);
    // The Square is listed twice: all three at scale 1 give 9 + 20 + 9 = 38, the first two at
    // scale 7 give 63 + 140 = 203.
    const Shape* shapes[] = {&s, &o, &s};
    printf("area %ld %ld\n", total(shapes, 3, 1), total(shapes, 2, 7));
    check(viaRight(both) == 126, "viaRight");
    return failures;
}
