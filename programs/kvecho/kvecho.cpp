// KVECHO port baud [/X] [/I:seconds]: echoes every byte that comes in on a port back out of
// it, through ReadBlock and SendBlock, with a status line of the bytes in and out and the line
// errors seen. It ends on Ctrl-Break, which the driver's break hook catches, or once no byte
// has come for the idle time, which a port timer counts in ticks.
#include "client/korvel.h"
#include "programs/common/serial_line.h"

namespace {

constexpr const char* kName = "KVECHO";
constexpr int kBlocks = 8;
constexpr u16 kChunk = 1024;
constexpr u32 kDefaultIdleSeconds = 60;
constexpr u32 kMostIdleSeconds = 3600;  // a port countdown holds about an hour of ticks
constexpr u16 kStatusEvery = kTicksPerSecond / 2;

u16 service(u16 code, u16 dx = 0, u16 cx = 0) {
    RegBlock r{code, 0, cx, dx};
    kv_call(u8(kv_vector), r);
    return r.ax;
}

u16 portTimerLeft(int port) {
    RegBlock r{kvcode::PortTimerRead, 0, 0, u16(port)};
    kv_call(u8(kv_vector), r);
    return r.cx;
}

struct Counts {
    u32 in = 0, out = 0;
    u8 errors = 0;  // line status bits 1-4, as INT 14h reports them
};

void showStatus(const Counts& c) {
    printf("\r%s: %u in, %u out, line errors:", kName, c.in, c.out);
    if (c.errors == 0) printf(" none");
    if (c.errors & 0x02) printf(" overrun");
    if (c.errors & 0x04) printf(" parity");
    if (c.errors & 0x08) printf(" framing");
    if (c.errors & 0x10) printf(" break");
}

bool parseIdle(const char* option, u32& seconds) {
    if (!((option[0] == '/' || option[0] == '-') && (option[1] == 'I' || option[1] == 'i') && option[2] == ':'))
        return false;
    if (option[3] == '0' && option[4] == 0) {
        seconds = 0;
        return true;
    }
    seconds = parseNumber(option + 3);
    return seconds > 0 && seconds <= kMostIdleSeconds;
}

enum class End : u8 { Break, Idle };

// Echoes until Ctrl-Break or the idle time. One block is out at a time: the next is read
// once the driver has handed the last one to the UART, and what comes meanwhile waits in the
// receive chain (or is held back by XOFF).
End echo(SerialLine& line, FarPtr buffer, u16 idleTicks, Counts& counts) {
    const int port = line.port();
    u16 pending = 0;  // bytes of the block being sent, or refused and to be sent again
    bool sending = false;
    u16 shown = biosTicks();
    if (idleTicks) service(kvcode::PortTimerSet, u16(port), idleTicks);
    for (;; platform::relax()) {
        if (service(kvcode::BreakRead) == 1) return End::Break;
        if (idleTicks && portTimerLeft(port) == 0) return End::Idle;
        if (sending && line.sendDone()) {
            counts.out += pending;
            pending = 0;
            sending = false;
        }
        if (!sending && pending == 0) {
            pending = u16(kv_read(port, buffer, kChunk));
            counts.in += pending;
            if (pending && idleTicks) service(kvcode::PortTimerSet, u16(port), idleTicks);
        }
        // Refused while the peer's XOFF holds the port: tried again on the next pass.
        if (!sending && pending) sending = kv_send(port, buffer, pending) == 0;
        if (u16(biosTicks() - shown) >= kStatusEvery) {
            counts.errors = line.lineErrors();
            showStatus(counts);
            shown = biosTicks();
        }
    }
}

}  // namespace

int programMain(int argc, char** argv) {
    bool xonXoff = false, usable = argc >= 3 && argc <= 5;
    u32 idleSeconds = kDefaultIdleSeconds;
    for (int i = 3; usable && i < argc; ++i) {
        if (sameWord(argv[i], "/X") || sameWord(argv[i], "-X")) xonXoff = true;
        else usable = parseIdle(argv[i], idleSeconds);
    }
    const int port = usable ? parsePort(argv[1]) : -1;
    const u32 baud = usable ? parseNumber(argv[2]) : 0;
    if (port < 0 || baud == 0) {
        printf("usage: KVECHO port baud [/X] [/I:seconds]\n"
               "  port: COM1 to COM4, or the driver's port number 0 to 33; baud: 110 to 115200;\n"
               "  /X: XON/XOFF both ways; /I: end after so many seconds without a byte (60; 0: never)\n");
        return kExitUsage;
    }
    SerialLine line(kName);
    const int opened = line.open({port, baud, xonXoff, kBlocks});
    if (opened != kExitDone) return opened;
    const FarPtr buffer = platform::heapAllocate(kChunk);
    const bool hooked = lowByte(service(kvcode::BreakHookInstall)) == 0 &&
                        lowByte(service(kvcode::TickHookInstall)) == 0 &&
                        lowByte(service(kvcode::PortTimerEnable, u16(port))) == 0;
    if (isNull(buffer) || !hooked) {
        printf("%s: %s\n", kName, isNull(buffer) ? "not enough memory" : "the driver's tick timer or break hook is not available");
        platform::heapFree(buffer);
        line.close();
        return kExitPort;
    }
    printf("%s: echoing; Ctrl-Break ends\n", kName);
    Counts counts;
    const End end = echo(line, buffer, u16(idleSeconds * kTicksPerSecond), counts);
    counts.errors = line.lineErrors();
    showStatus(counts);
    printf("\n");
    if (end == End::Break) printf("%s: Ctrl-Break\n", kName);
    else printf("%s: no byte for %u s\n", kName, idleSeconds);
    // Closing the driver removes the hooks and the port timer with everything else.
    line.close();
    platform::heapFree(buffer);
    return kExitDone;
}
