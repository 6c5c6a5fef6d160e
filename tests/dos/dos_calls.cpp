/*
 * Calls the driver's services and gathers what the tests compare: line contact, interrupt state,
 * vectors and block contents.
 */
#include "tests/dos/dos_calls.h"

#include "client/korvel.h"
#include "tests/dos/exchange.h"

using namespace platform;

Regs service(u16 code, u16 dx, u16 cx, u16 bx, u16 si) {
    Regs r{};
    r.ax = code;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.si = si;
    return interruptCall(u8(kv_vector), r);
}

// Each round sends one byte, then polls for up to 3 ticks. Data ready, bit 0 of AH, is tested
// first so that the read need not wait; a byte other than kReady is dropped.
bool lineUp(u8 from, u8 to) {
    Deadline overall(18 * 10);
    while (!overall.passed()) {
        bios(from, 0x01, kReady);
        Deadline answer(3);
        while (!answer.passed()) {
            if ((bios(to, 0x03).ah() & 0x01) != 0 && bios(to, 0x02).al() == kReady) return true;
        }
    }
    return false;
}

void flushAfterLineUp(u8 port) {
    Deadline settle(2);
    // Flushing before this wait ends would leave a late byte in the chain.
    while (!settle.passed()) {
    }
    service(0x140E, port);
}

// OCW3 selects the in-service register for the next read of port 20h, then the request
// register again, which is what a read there gives by default.
u8 inService() {
    outb(0x20, 0x0B);
    u8 isr = inb(0x20);
    outb(0x20, 0x0A);
    return isr;
}

void readVectorTable(VectorTable& t) {
    for (u16 i = 0; i < sizeof t.bytes; ++i) t.bytes[i] = farReadByte(FarPtr{i, 0});
}

bool sameVectorTable(const VectorTable& a, const VectorTable& b) {
    for (u16 i = 0; i < sizeof a.bytes; ++i) {
        if (a.bytes[i] != b.bytes[i]) {
            // Four bytes a vector: i = 50 is vector Ch, byte 2, in its segment word.
            printf("     vector %xh differs at byte %u\n", i / 4, i % 4);
            return false;
        }
    }
    return true;
}

// Length 0 passes, so the count needs its own check. Seed 1 begins 29h, 30h.
bool inOrder(const u8* bytes, u16 length, unsigned seed) {
    for (u16 i = 0; i < length; ++i) {
        if (bytes[i] != exchangeByte(seed, i)) {
            printf("     byte %u is %xh, expected %xh\n", i, bytes[i], exchangeByte(seed, i));
            return false;
        }
    }
    return true;
}
