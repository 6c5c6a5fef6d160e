// KVLINE.COM: a program that talks to COM1 through INT 14h only, as the programs KVRUN is
// for do. Its line set-up is an INT 14h initialisation at 9600 baud, which a BIOS cannot
// take above; every mode ends with its own exit status.
//   KVLINE RECEIVE [DIV:n]  takes the peer's 64 KB, echoing each byte, pausing 100 ms
//                           after every 1 KB; DIV:n then sets the divisor itself (for a
//                           run on the BIOS's INT 14h, which cannot set 115200)
//   KVLINE EXIT n           ends with exit status n
//   KVLINE INIT             prints the divisor the UART holds after its initialisation
//   KVLINE FIND             finds the driver by its signature and calls it
//   KVLINE WAIT             waits up to 10 s in DOS calls, for a Ctrl-Break
//   KVLINE BREAK            the same, with a Ctrl-C put in the keyboard buffer first
#include "tests/dos/bios_calls.h"
#include "tests/dos/line_transfer.h"

using namespace platform;

namespace {

constexpr u8 kCom1 = 0;
constexpr u16 kCom1Base = 0x3F8;
constexpr u8 kInit9600Line8N1 = 0xE3;
constexpr u8 kDataReady = 0x01;
constexpr u8 kTimedOut = 0x80;
constexpr u16 kTicksPerSecond = 18;
constexpr u16 kMsPerTick = 55;

bool same(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

u32 number(const char* text) {
    u32 n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + u32(*text - '0');
    return n;
}

// Waits for a byte at most ticks long; false when none came.
bool receive(u8& byte, u16 ticks) {
    Deadline d(ticks);
    while ((bios(kCom1, 0x03).ah() & kDataReady) == 0) {
        if (d.passed()) return false;
    }
    const Regs r = bios(kCom1, 0x02);
    byte = r.al();
    return (r.ah() & kTimedOut) == 0;
}

void pause(u16 ms) {
    Regs r{};
    r.ax = 0x8600;
    const u32 us = u32(ms) * 1000;
    r.cx = u16(us >> 16);
    r.dx = u16(us);
    interruptCall(0x15, r);
}

void setDivisor(u16 divisor) {
    const u8 lcr = inb(kCom1Base + 3);
    outb(kCom1Base + 3, lcr | 0x80);
    outb(kCom1Base + 0, lowByte(divisor));
    outb(kCom1Base + 1, highByte(divisor));
    outb(kCom1Base + 3, lcr);
}

u16 divisor() {
    const u8 lcr = inb(kCom1Base + 3);
    outb(kCom1Base + 3, lcr | 0x80);
    const u16 d = makeWord(inb(kCom1Base + 1), inb(kCom1Base + 0));
    outb(kCom1Base + 3, lcr);
    return d;
}

// DOSBox takes the peer's connection only once DOS runs, and drops what comes before it:
// the ready byte goes out until the peer answers.
bool meetPeer() {
    Deadline overall(kTicksPerSecond * 20);
    while (!overall.passed()) {
        bios(kCom1, 0x01, kLineReady);
        u8 byte;
        if (receive(byte, 4) && byte == kLineAnswer) return true;
    }
    return false;
}

int receiveAll(const char* divisorOption) {
    bios(kCom1, 0x00, kInit9600Line8N1);
    if (divisorOption) setDivisor(u16(number(divisorOption + 4)));
    if (!meetPeer()) {
        printf("the peer never answered\n");
        return 1;
    }
    const u16 start = biosTicks();
    u32 received = 0;
    u32 firstWrong = kLineLength;
    u8 byte;
    while (received < kLineLength && receive(byte, kTicksPerSecond * 2)) {
        if (byte != lineByte(received) && firstWrong == kLineLength) firstWrong = received;
        bios(kCom1, 0x01, byte);
        if (++received % kLinePauseEvery == 0) pause(kLinePauseMs);
    }
    const u32 ms = u32(u16(biosTicks() - start)) * kMsPerTick;
    bios(kCom1, 0x01, kLineDone);
    printf("figure: %lu of %lu bytes arrived in %lu ms\n", received, kLineLength, ms);
    if (received == kLineLength && firstWrong == kLineLength) {
        printf("every byte arrived, in order\n");
        return 0;
    }
    if (firstWrong < received) printf("figure: the first byte out of place was byte %lu\n", firstWrong);
    printf("bytes were lost\n");
    return 1;
}

// The driver behind the first vector from 7Fh down whose handler carries its signature.
int findDriver() {
    for (u16 v = 0x7F; v >= 0x41; --v) {
        const FarPtr entry{farReadWord(FarPtr{u16(v * 4), 0}), farReadWord(FarPtr{u16(v * 4 + 2), 0})};
        if (isNull(entry) || farReadWord(entry + 2) != 0xA66A) continue;
        Regs r{};
        r.ax = 0x142E;  // NoOp
        r.bx = 0x1234;
        r = interruptCall(u8(v), r);
        printf("the driver answers on its signature's vector: %s\n", r.ax == 0x142E && r.bx == 0x1234 ? "yes" : "no");
        return 0;
    }
    printf("no vector carries the driver's signature\n");
    return 1;
}

// Console status calls: DOS looks for a Ctrl-C or Ctrl-Break in each and ends the program.
int waitForBreak(bool putCtrlC) {
    if (putCtrlC) {
        Regs r{};
        r.ax = 0x0500;
        r.cx = 0x2E03;
        interruptCall(0x16, r);
    }
    Deadline d(kTicksPerSecond * 10);
    while (!d.passed()) {
        bios(kCom1, 0x03);
        Regs r{};
        r.ax = 0x0B00;
        interruptCall(0x21, r);
    }
    printf("no break came\n");
    return 0;
}

}  // namespace

int programMain(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (same(mode, "RECEIVE")) return receiveAll(argc > 2 ? argv[2] : nullptr);
    if (same(mode, "EXIT") && argc > 2) {
        bios(kCom1, 0x03);
        return int(number(argv[2]));
    }
    if (same(mode, "INIT")) {
        bios(kCom1, 0x00, kInit9600Line8N1);
        printf("divisor after an initialisation at 9600 baud: %u\n", divisor());
        return 0;
    }
    if (same(mode, "FIND")) return findDriver();
    if (same(mode, "WAIT")) return waitForBreak(false);
    if (same(mode, "BREAK")) return waitForBreak(true);
    printf("usage: KVLINE RECEIVE [DIV:n] | EXIT n | INIT | FIND | WAIT | BREAK\n");
    return 2;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
