// How near the line rate the driver keeps up on this PC: COM1 sends 12 KB to COM2 of the same
// PC at 115200 with both FIFOs on, COM2 reading it with each reader in turn: ReadBlock; INT 14h
// AH=02h alone and AH=03h then AH=02h, each issued as an existing BIOS program does (AH and DX
// set, the instruction); AH=02h through the library's C++ call; and the two BIOS-style readers
// again with KVRUN's line filter in front of the driver. The share of the line rate each
// reaches is a figure, timed by the BIOS tick (about 55 ms, some 5 % of the transfer); that
// every byte came, in order, is checked. Then what one request costs, in instructions as the PC
// counts them (DOSBox's fixed cycles, QEMU's instruction count): a status, a receive of a byte
// already in the chain, and AH=04h, which asks nothing, against a loop of one instruction a pass.
#include "client/korvel.h"
#include "contract/port_record.h"
#include "programs/kvrun/line_filter.h"
#include "tests/dos/check.h"
#include "tests/dos/dos_calls.h"
#include "tests/dos/exchange.h"
#include "tests/dos/stack_use.h"

using namespace platform;

namespace {

constexpr u16 kLength = 12288;
constexpr u32 kBaud = 115200;
constexpr u32 kBitsPerByte = 10;  // 8N1
constexpr u32 kTicksPerThousandSeconds = 18207;
constexpr u8 kFrom = 0, kTo = 1;
constexpr u16 kTimedOut = 0x8000;
constexpr u16 kDataReady = 0x0100;

u8 sent[kLength];
u8 received[kLength];

// INT 14h as a BIOS program issues it: AH and DX loaded, the instruction, AX read back.
u16 receiveRequest() {
    u16 ax = 0x0200;
    asm volatile("int $0x14" : "+a"(ax) : "d"(u16(kTo)) : "memory", "cc");
    return ax;
}

u16 statusRequest() {
    u16 ax = 0x0300;
    asm volatile("int $0x14" : "+a"(ax) : "d"(u16(kTo)) : "memory", "cc");
    return ax;
}

u16 nothingRequest() {
    u16 ax = 0x0400;
    asm volatile("int $0x14" : "+a"(ax) : "d"(u16(kTo)) : "memory", "cc");
    return ax;
}

enum class Reader { ReadBlock, Receive, StatusReceive, LibraryReceive };

struct ReaderCase {
    Reader reader;
    const char* name;
};

constexpr ReaderCase kReaders[] = {
    {Reader::ReadBlock, "ReadBlock"},
    {Reader::Receive, "INT 14h AH=02h"},
    {Reader::StatusReceive, "INT 14h AH=03h then AH=02h"},
    {Reader::LibraryReceive, "the library's INT 14h AH=02h"},
};

// Under KVRUN: the BIOS-style readers with its filter in front.
constexpr ReaderCase kFilteredReaders[] = {
    {Reader::Receive, "KVRUN's filter, INT 14h AH=02h"},
    {Reader::StatusReceive, "KVRUN's filter, INT 14h AH=03h then AH=02h"},
};

// From the first tick edge on, so that the count misses at most the part of one tick at the end.
u16 nextTick() {
    const u16 t = biosTicks();
    u16 now;
    while ((now = biosTicks()) == t) {
    }
    return now;
}

// The bytes one step of the reader stored at `to`; 0 when none came.
u16 readStep(Reader reader, u8* to, u16 want) {
    switch (reader) {
    case Reader::ReadBlock: {
        const u16 n = service(0x1415, kTo, want, u16(reinterpret_cast<usize>(to)), dataSegment()).ax;
        return n <= want ? n : 0;
    }
    case Reader::Receive: {
        const u16 ax = receiveRequest();
        if (ax & kTimedOut) return 0;
        *to = lowByte(ax);
        return 1;
    }
    case Reader::StatusReceive: {
        if (!(statusRequest() & kDataReady)) return 0;
        const u16 ax = receiveRequest();
        if (ax & kTimedOut) return 0;
        *to = lowByte(ax);
        return 1;
    }
    case Reader::LibraryReceive: {
        const Regs r = bios(kTo, 0x02);
        if (r.ah() & 0x80) return 0;
        *to = r.al();
        return 1;
    }
    }
    return 0;
}

void transfer(const ReaderCase& c, unsigned seed) {
    for (u16 i = 0; i < kLength; ++i) sent[i] = exchangeByte(seed, i);
    const u16 start = nextTick();
    const bool started =
        service(0x1412, kFrom, kLength, u16(reinterpret_cast<usize>(sent)), dataSegment()).ax == 0;
    u16 got = 0;
    Deadline d(18 * 10);
    // The deadline is looked at only when a step brought nothing: a reader that keeps up pays
    // for its requests alone.
    while (started && got < kLength) {
        const u16 n = readStep(c.reader, received + got, u16(kLength - got));
        got = u16(got + n);
        if (n == 0 && d.passed()) break;
    }
    const u16 ticks = u16(biosTicks() - start);
    printf("%s\n", c.name);
    check("SendBlock: 12288 bytes started", started);
    checkEqual("every byte came", got, kLength);
    check("in order", inOrder(received, got, seed));
    const u32 lineTicksX1000 = u32(kLength) * kBitsPerByte * kTicksPerThousandSeconds / kBaud;
    printf("figure: %s, 12 KB at 115200: %u %% of the line rate (%u ticks)\n", c.name,
           unsigned(ticks ? lineTicksX1000 / (u32(ticks) * 10) : 0), unsigned(ticks));
}

// Ticks for `rounds` times 65,536 passes of a one-instruction loop.
u16 loopTicks(u16 rounds) {
    const u16 start = nextTick();
    for (u16 i = 0; i < rounds; ++i) asm volatile("xorw %%cx, %%cx\n1:\tloop 1b" ::: "ecx", "cc");
    return u16(biosTicks() - start);
}

// A figure needs some ten ticks of each timing, else a tick more or less is more than a tenth.
constexpr u16 kFewestTicks = 10;

struct Timed {
    u32 requests;
    u16 ticks;
};

// Instructions a request costs: ticks of the requests against ticks of the loop's passes.
void printCost(const char* what, Timed t, u16 loopRounds, u16 loopTicksTaken) {
    if (t.ticks < kFewestTicks || loopTicksTaken < kFewestTicks) {
        printf("figure: %s: too quick to time on this PC (%lu in %u ticks)\n", what,
               static_cast<unsigned long>(t.requests), unsigned(t.ticks));
        return;
    }
    const u32 passesPerTick = u32(loopRounds) * 65536u / loopTicksTaken;
    const u32 tenths = passesPerTick * t.ticks * 10u / t.requests;
    printf("figure: %s: %u.%u instructions a request (%lu in %u ticks)\n", what, unsigned(tenths / 10),
           unsigned(tenths % 10), static_cast<unsigned long>(t.requests), unsigned(t.ticks));
}

template <typename F>
Timed timeRequests(u32 times, F request) {
    const u16 start = nextTick();
    for (u32 i = 0; i < times; ++i) request();
    return Timed{times, u16(biosTicks() - start)};
}

// The chain of the receiving port filled with kLength bytes, none taken.
bool chainFilled(unsigned seed) {
    for (u16 i = 0; i < kLength; ++i) sent[i] = exchangeByte(seed, i);
    Deadline d(18 * 30);
    // The last reader's send may still wait for its last transmit-empty interrupt.
    while (service(0x1413, kFrom).ax != 0 && !d.passed()) {
    }
    const bool started =
        service(0x1412, kFrom, kLength, u16(reinterpret_cast<usize>(sent)), dataSegment()).ax == 0;
    const Regs at = service(0x140D, kTo);
    const FarPtr rxBytes = FarPtr{at.bx, at.dx} + u16(__builtin_offsetof(PortRecord, rxBytes));
    while (started && farReadWord(rxBytes) != kLength && !d.passed()) {
    }
    const u16 held = farReadWord(rxBytes);
    if (held != kLength) printf("     %s, %u bytes in the chain\n", started ? "sent" : "not sent", unsigned(held));
    return held == kLength;
}

void requestCosts() {
    // Some three million instructions the loop, two to four million each kind of request.
    constexpr u16 kLoopRounds = 48;
    constexpr u32 kRequests = 30000;
    const u16 loop = loopTicks(kLoopRounds);
    printCost("INT 14h AH=04h", timeRequests(kRequests, nothingRequest), kLoopRounds, loop);
    printCost("INT 14h AH=03h", timeRequests(kRequests, statusRequest), kLoopRounds, loop);
    Timed receive{0, 0};
    bool filled = true, right = true;
    for (unsigned round = 0; round < 3 && filled; ++round) {
        filled = chainFilled(20 + round);
        if (!filled) break;
        u16 i = 0;
        const Timed t = timeRequests(kLength, [&] { right &= lowByte(receiveRequest()) == sent[i++]; });
        receive = Timed{receive.requests + t.requests, u16(receive.ticks + t.ticks)};
    }
    check("request costs: the chain filled for the receives", filled);
    check("request costs: every byte received in order", right);
    printCost("INT 14h AH=02h of a waiting byte", receive, kLoopRounds, loop);
}

}  // namespace

int programMain() {
    stackPaint();
    checkEqual("kv_entr: 0 for a pool of 16 blocks", u16(kv_entr(16)), 0);
    bool ready = true;
    constexpr u8 kPorts[] = {kFrom, kTo};
    for (u8 port : kPorts) {
        ready = ready && service(0x1401, port).al() == 0;
        service(0x1425, port, 0x03);
        ready = ready && service(0x142A, port, 0xC7).ax == 1;
    }
    check("both ports open at 115200 with their FIFOs on", ready);
    const bool up = ready && lineUp(kFrom, kTo);
    check("line: a byte gets through", up);
    if (up) {
        flushAfterLineUp(kTo);
        unsigned seed = 1;
        for (const ReaderCase& c : kReaders) transfer(c, seed++);
        installLineFilter(kTo);
        for (const ReaderCase& c : kFilteredReaders) transfer(c, seed++);
        check("KVRUN's filter: INT 14h given back", removeLineFilter());
        requestCosts();
    }
    kv_exit();
    stackReport();
    return checkSummary();
}
