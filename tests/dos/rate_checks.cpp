// How near the line rate the driver keeps up on this PC: COM1 sends 12 KB to COM2 of the same
// PC at 115200 with both FIFOs on, COM2 reading it with ReadBlock, then again reading byte by
// byte through INT 14h AH=02h. The share of the line rate each reaches is a figure, timed by
// the BIOS tick (about 55 ms, some 5 % of the transfer); that every byte came, in order, is
// checked.
#include "client/korvel.h"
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

u8 sent[kLength];
u8 received[kLength];

enum class Reader { ReadBlock, Int14 };

// From the first tick edge on, so that the count misses at most the part of one tick at the end.
u16 nextTick() {
    const u16 t = biosTicks();
    u16 now;
    while ((now = biosTicks()) == t) {
    }
    return now;
}

void transfer(Reader reader, unsigned seed) {
    for (u16 i = 0; i < kLength; ++i) sent[i] = exchangeByte(seed, i);
    const u16 start = nextTick();
    const bool started =
        service(0x1412, kFrom, kLength, u16(reinterpret_cast<usize>(sent)), dataSegment()).ax == 0;
    u16 got = 0;
    Deadline d(18 * 10);
    while (started && got < kLength && !d.passed()) {
        if (reader == Reader::ReadBlock) {
            const u16 want = u16(kLength - got);
            const u16 n =
                service(0x1415, kTo, want, u16(reinterpret_cast<usize>(received + got)), dataSegment()).ax;
            got = u16(got + (n <= want ? n : 0));
        } else {
            const Regs r = bios(kTo, 0x02);
            if ((r.ah() & 0x80) == 0) received[got++] = r.al();
        }
    }
    const u16 ticks = u16(biosTicks() - start);
    const char* how = reader == Reader::ReadBlock ? "ReadBlock" : "INT 14h AH=02h";
    check(reader == Reader::ReadBlock ? "SendBlock: 12288 bytes started" : "SendBlock: again", started);
    checkEqual(reader == Reader::ReadBlock ? "ReadBlock: every byte came" : "INT 14h AH=02h: every byte came", got,
               kLength);
    check("in order", inOrder(received, got, seed));
    const u32 lineTicksX1000 = u32(kLength) * kBitsPerByte * kTicksPerThousandSeconds / kBaud;
    printf("figure: SendBlock to %s, 12 KB at 115200: %u %% of the line rate (%u ticks)\n", how,
           unsigned(ticks ? lineTicksX1000 / (u32(ticks) * 10) : 0), unsigned(ticks));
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
        transfer(Reader::ReadBlock, 1);
        transfer(Reader::Int14, 2);
    }
    kv_exit();
    stackReport();
    return checkSummary();
}
