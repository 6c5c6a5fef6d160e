// Interrupt handlers of the program's own (__attribute__((interrupt))): one with nothing on
// its stack, one with a local array indexed at run time, one that calls a function with
// stack arguments, one that reads the frame INT made. On DOS each is issued through its vector and
// must keep every register; on the host the same bodies run as plain calls.
#include "corpus.h"

struct Frame {
    unsigned short ip, cs, flags;  // as INT pushes them in real mode
};

#ifdef KORVEL_DOS
#define HANDLER(name) __attribute__((interrupt)) void name(Frame* frame)
#else
#define HANDLER(name) void name(Frame* frame)
#endif

using uptr = decltype(sizeof 0);

volatile long ticks;
volatile long mixed;
volatile int frameOk;
volatile long called;
volatile unsigned short codeSegment = 0x1234;

KEEP_CALL long weigh(long a, long b, long c, long d, long e) { return a + 2 * b + 3 * c + 4 * d + 5 * e; }

HANDLER(plain) {
    (void)frame;
    ticks = ticks + 1;
}

HANDLER(withLocals) {
    (void)frame;
    char buffer[16] = {};
    const long n = 8 + (ticks & 7);
    for (long i = 0; i < n; ++i) buffer[i & 15] = char(i * 7 + ticks);
    unsigned long s = 0;
    for (long i = 0; i < n; ++i) s = s * 3 + static_cast<unsigned char>(buffer[(i * 5) & 15]);
    mixed = long(s & 0x7fffffff);
}

HANDLER(framed) { frameOk = frame->cs == codeSegment; }

HANDLER(calling) {
    (void)frame;
    called = weigh(ticks, mixed & 0xff, 3, 4, called & 0xffff);
}

#ifdef KORVEL_DOS
// The vector set to `handler` for one INT `vector`, given back after; every register is
// loaded with a pattern and must come back as it went in.
template <unsigned char vector>
bool issue(void (*handler)(Frame*)) {
    unsigned short oldOffset, oldSegment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%dx\n\tpopw %%es"
                 : "=b"(oldOffset), "=d"(oldSegment)
                 : "a"(0x3500 | vector)
                 : "memory");
    asm volatile("int $0x21" : : "a"(0x2500 | vector), "d"(unsigned(uptr(handler))) : "memory");
    unsigned a = 0x11111111, b = 0x22222222, c = 0x33333333, d = 0x44444444, s = 0x55555555, di = 0x66666666;
    asm volatile("int %6" : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(s), "+D"(di) : "i"(vector) : "memory");
    const bool kept = a == 0x11111111 && b == 0x22222222 && c == 0x33333333 && d == 0x44444444 &&
                      s == 0x55555555 && di == 0x66666666;
    asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(0x2500 | vector), "d"(oldOffset), "c"(oldSegment)
                 : "memory");
    return kept;
}
#else
template <unsigned char vector>
bool issue(void (*handler)(Frame*)) {
    Frame frame{0, codeSegment, 0};
    handler(&frame);
    return true;
}
#endif

int main() {
    printf("intr\n");
#ifdef KORVEL_DOS
    unsigned short cs;
    asm("movw %%cs, %0" : "=r"(cs));
    codeSegment = cs;
#endif
    bool kept = true;
    for (int round = 0; round < 10; ++round) {
        kept = issue<0x60>(plain) && kept;
        kept = issue<0x61>(withLocals) && kept;
        kept = issue<0x62>(calling) && kept;
        kept = issue<0x63>(framed) && kept;
    }
    printf("ticks %ld mixed %ld called %ld frame %d kept %d\n", ticks, mixed, called, frameOk, kept);
    check(ticks == 10 && frameOk && kept, "handlers");
    return failures;
}
