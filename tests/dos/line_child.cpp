// KVLINE.COM: a program that talks to COM1 through INT 14h only, as the programs KVRUN is
// for do. Its line set-up is an INT 14h initialisation at 9600 baud, which a BIOS cannot
// take above; every mode ends with its own exit status.
//   KVLINE RECEIVE ALL|COUNT|LOSS [DIV:n]
//                  takes the peer's 64 KB, echoing each byte, pausing 100 ms after every
//                  1 KB, and prints as figures how many bytes came in what time; with ALL
//                  it says whether every byte came in order, and ends with status 1 if
//                  not; with LOSS whether bytes were lost and INT 14h showed the overrun,
//                  ending with status 1 unless both. DIV:n then sets the divisor itself (for
//                  a run on the BIOS's INT 14h, which cannot set 115200)
//   KVLINE EXIT n        ends with exit status n
//   KVLINE STAY n        stays resident (all of its memory kept) with exit status n
//   KVLINE INIT          prints the divisor the UART holds after its initialisation
//   KVLINE FIND          finds the driver by its signature and calls it
//   KVLINE WAIT          asks for a key press (port E9h) and waits up to 10 s in DOS calls
//                        for the Ctrl-Break that ends it
//   KVLINE WRITE f n     writes the file f with n bytes of the peer's text (not INT 14h)
//   KVLINE CHECK f n     whether the file f holds n bytes of the peer's text (not INT 14h)
#include "tests/dos/bios_calls.h"
#include "tests/dos/line_transfer.h"

using namespace platform;

// The paragraphs the image, its data and its stacks take, from the linker script.
extern "C" const u8 __paragraphs[];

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

// Every line status bit that INT 14h reported (overrun, parity, framing, break).
constexpr u8 kLineErrors = 0x1E;
constexpr u8 kOverrun = 0x02;
u8 lineErrorsSeen = 0;

// Waits for a byte at most ticks long; false when none came.
bool receive(u8& byte, u16 ticks) {
    Deadline d(ticks);
    for (u8 status; ((status = bios(kCom1, 0x03).ah()) & kDataReady) == 0;) {
        lineErrorsSeen |= status & kLineErrors;
        if (d.passed()) return false;
    }
    const Regs r = bios(kCom1, 0x02);
    byte = r.al();
    lineErrorsSeen |= r.ah() & kLineErrors;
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

FarPtr vectorOf(u16 v) { return FarPtr{farReadWord(FarPtr{u16(v * 4), 0}), farReadWord(FarPtr{u16(v * 4 + 2), 0})}; }

// The first vector from 7Fh down whose handler carries the driver's signature, or 0.
u8 driverVector() {
    for (u16 v = 0x7F; v >= 0x41; --v) {
        const FarPtr entry = vectorOf(v);
        if (!isNull(entry) && farReadWord(entry + 2) == 0xA66A) return u8(v);
    }
    return 0;
}

// Whose INT 14h this is: the driver's when it lies in the driver's segment (KVRUN's filter
// sits in front of the driver's hook there).
const char* int14Owner() {
    const u8 v = driverVector();
    return v != 0 && vectorOf(v).seg == vectorOf(kInt14).seg ? "the driver's" : "the BIOS's";
}

enum class Verdict { None, All, Loss };

int receiveText(Verdict verdict, const char* divisorOption) {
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
    // DOSBox sends what a program wrote in batches: the done byte must leave before DOS ends.
    pause(kLinePauseMs);
    printf("figure: on %s INT 14h %lu of %lu bytes arrived in %lu ms\n", int14Owner(), received, kLineLength, ms);
    if (firstWrong < received) printf("figure: the first byte out of place was byte %lu\n", firstWrong);
    if (lineErrorsSeen != 0) printf("figure: line status errors %02xh\n", lineErrorsSeen);
    const bool complete = received == kLineLength && firstWrong == kLineLength;
    if (verdict == Verdict::Loss) {
        const bool shown = (lineErrorsSeen & kOverrun) != 0;
        if (complete) printf("no byte was lost\n");
        else printf(shown ? "bytes were lost, and INT 14h showed the overrun\n" : "bytes were lost without a word\n");
        return !complete && shown ? 0 : 1;
    }
    if (verdict == Verdict::None) return 0;
    printf(complete ? "every byte arrived, in order\n" : "bytes were lost\n");
    return complete ? 0 : 1;
}

// DOS file handles: open or create, read or write, close.
u16 fileCall(u16 ax, u16 bx, u16 cx, const void* dx, bool& ok) {
    Regs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = u16(reinterpret_cast<usize>(dx));
    r = interruptCall(0x21, r);
    ok = ok && (r.flags & kFlagCarry) == 0;
    return r.ax;
}

int writeText(const char* name, u32 length) {
    bool ok = true;
    const u16 handle = fileCall(0x3C00, 0, 0, name, ok);
    u8 chunk[256];
    for (u32 at = 0; ok && at < length; at += sizeof chunk) {
        const u16 n = u16(length - at < sizeof chunk ? length - at : sizeof chunk);
        for (u16 i = 0; i < n; ++i) chunk[i] = lineByte(at + i);
        ok = fileCall(0x4000, handle, n, chunk, ok) == n && ok;
    }
    fileCall(0x3E00, handle, 0, nullptr, ok);
    printf(ok ? "%s written\n" : "%s could not be written\n", name);
    return ok ? 0 : 1;
}

int checkText(const char* name, u32 length) {
    bool ok = true;
    const u16 handle = fileCall(0x3D00, 0, 0, name, ok);
    if (!ok) {
        printf("%s is not there\n", name);
        return 1;
    }
    u8 chunk[256];
    u32 at = 0, firstWrong = length;
    for (u16 n; (n = fileCall(0x3F00, handle, sizeof chunk, chunk, ok)) != 0 && ok; at += n) {
        for (u16 i = 0; i < n; ++i) {
            if (firstWrong == length && (at + i >= length || chunk[i] != lineByte(at + i))) firstWrong = at + i;
        }
    }
    fileCall(0x3E00, handle, 0, nullptr, ok);
    printf("figure: %s holds %lu bytes\n", name, at);
    const bool same = ok && at == length && firstWrong == length;
    if (same) printf("%s holds the text sent, every byte in place\n", name);
    else printf("%s differs from the text sent from byte %lu on\n", name, firstWrong);
    return same ? 0 : 1;
}

// A child that knows the driver finds it by its signature and calls its services.
int findDriver() {
    const u8 v = driverVector();
    if (v == 0) {
        printf("no vector carries the driver's signature\n");
        return 1;
    }
    Regs r{};
    r.ax = 0x142E;  // NoOp
    r.bx = 0x1234;
    r = interruptCall(v, r);
    const bool answered = r.ax == 0x142E && r.bx == 0x1234;
    printf("the driver answers on its signature's vector: %s\n", answered ? "yes" : "no");
    return answered ? 0 : 1;
}

// Console status calls: DOS looks for a Ctrl-Break in each and ends the program.
int waitForBreak() {
    outb(0xE9, 1);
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
    if (same(mode, "RECEIVE") && argc > 2) {
        const Verdict v = same(argv[2], "ALL") ? Verdict::All : same(argv[2], "LOSS") ? Verdict::Loss : Verdict::None;
        return receiveText(v, argc > 3 ? argv[3] : nullptr);
    }
    if (same(mode, "EXIT") && argc > 2) {
        bios(kCom1, 0x03);
        return int(number(argv[2]));
    }
    if (same(mode, "STAY") && argc > 2) {
        Regs r{};
        r.ax = makeWord(0x31, u8(number(argv[2])));
        r.dx = u16(reinterpret_cast<usize>(__paragraphs));
        interruptCall(0x21, r);
    }
    if (same(mode, "INIT")) {
        bios(kCom1, 0x00, kInit9600Line8N1);
        printf("divisor after an initialisation at 9600 baud: %u\n", divisor());
        return 0;
    }
    if (same(mode, "FIND")) return findDriver();
    if (same(mode, "WAIT")) return waitForBreak();
    if (same(mode, "WRITE") && argc > 3) return writeText(argv[2], number(argv[3]));
    if (same(mode, "CHECK") && argc > 3) return checkText(argv[2], number(argv[3]));
    printf("usage: KVLINE RECEIVE ALL|COUNT|LOSS [DIV:n] | EXIT n | STAY n | INIT | FIND | WAIT | WRITE f n | CHECK f n\n");
    return 2;
}

// No driver in this program: start-up has nothing to load.
void driverLoad() {}
