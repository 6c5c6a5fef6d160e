// What a BIOS-style program pays for INT 14h on a port the driver serves: per request, the UART
// accesses (the handler's included), I/O recovery delays, far-memory accesses (which the cost
// model lets take no time, each an instruction or so on a PC) and the simulated time, for a byte
// taken from the chain, a status and a byte sent; beside each, the same request through the
// whole hook with its full register frame, the way every request went before the entry
// answered these at once; and the share of the line a program reaches that sends with AH=01h
// byte by byte. COM1 at 115200 8N1 with a peer, on a 16550A with its FIFO at trigger 14 and on
// a 16450.
#include <cstdio>
#include <string>

#include "client/korvel.h"
#include "contract/port_record.h"
#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/service_call.h"
#include "tests/support/spied_uart.h"

namespace {

constexpr u16 kBytes = 4000;
constexpr u16 kStatusTimes = 1000;

u16 int14(u8 ah, u8 al) { return test::int14Call(ah, al, 0); }  // COM1

// The request with its frame handed to the hook itself, past the entry's quick answers.
u16 wholeHook(u8 ah, u8 al) {
    Regs r{};
    r.ax = makeWord(ah, al);
    int14Hook(r);
    return r.ax;
}

struct Cost {
    double accesses, delays, memory, micros;
};

template <typename F>
Cost measure(host::Pc& pc, test::SpiedUart& spy, u16 times, F request) {
    sim::Machine& m = pc.machine();
    spy.clearLog();
    const sim::Time start = m.now();
    const u32 delays = m.ioDelays(), memory = m.memoryAccesses();
    for (u16 i = 0; i < times; ++i) request(i);
    return Cost{double(spy.log().size()) / times, double(m.ioDelays() - delays) / times,
                double(m.memoryAccesses() - memory) / times, double(m.now() - start) / 1000.0 / times};
}

void print(const char* what, Cost now, Cost before) {
    std::printf("  %-8s %4.1f accesses %4.1f delays %5.1f memory %6.1f us   (whole hook: %4.1f %4.1f %5.1f %6.1f us)\n",
                what, now.accesses, now.delays, now.memory, now.micros, before.accesses, before.delays, before.memory,
                before.micros);
}

int run(const char* name, sim::UartKind kind) {
    host::Pc pc(sim::MachineDescription::bare());
    test::SpiedUart spy(pc.machine(), 0x3F8, 4, kind);
    sim::Peer peer(pc.machine().scheduler(), spy.uart(), 1, 0x03);
    const PortRecord& com1 = *reinterpret_cast<const PortRecord*>(pc.sharedMemory());
    if (kv_entr(16) != 0 || lowByte(test::serviceCall(0x1401, 0, 0, 0).ax) != 0) return 1;
    test::serviceCall(0x1425, 0, 0x03, 0);  // LineInit115200, 8N1
    if (kind == sim::UartKind::U16550A) test::serviceCall(0x142A, 0, 0xC7, 0);

    // Bytes already in the chain: the cost of taking them, not of waiting for them. Half are
    // taken through INT 14h, half through the whole hook.
    std::string text(kBytes, '\0');
    for (u16 i = 0; i < kBytes; ++i) text[i] = char(i * 13);
    peer.send(text);
    if (!pc.machine().idleUntil([&] { return u32(com1.rxBytes) == kBytes; }, sim::kSecond)) return 1;
    bool inOrder = true;
    constexpr u16 kHalf = kBytes / 2;
    const Cost receive = measure(pc, spy, kHalf, [&](u16 i) { inOrder &= lowByte(int14(0x02, 0)) == u8(text[i]); });
    const Cost receiveWhole =
        measure(pc, spy, kHalf, [&](u16 i) { inOrder &= lowByte(wholeHook(0x02, 0)) == u8(text[kHalf + i]); });
    const Cost status = measure(pc, spy, kStatusTimes, [](u16) { int14(0x03, 0); });
    const Cost statusWhole = measure(pc, spy, kStatusTimes, [](u16) { wholeHook(0x03, 0); });

    // A send always goes through the whole hook: it waits for the character to leave.
    const sim::Time start = pc.machine().now();
    const Cost send = measure(pc, spy, kBytes, [](u16 i) { int14(0x01, u8(i)); });
    pc.machine().idleUntil([&] { return peer.received().size() == kBytes; }, sim::kSecond);
    const double lineShare = double(kBytes) * double(peer.characterTime()) / double(pc.machine().now() - start);

    const bool right = inOrder && peer.received().size() == kBytes;
    std::printf("%s%s\n", name, right ? "" : "  (BYTES WRONG)");
    print("receive", receive, receiveWhole);
    print("status", status, statusWhole);
    print("send", send, send);
    std::printf("  AH=01h stream uses %3.0f%% of the line\n", 100.0 * lineShare);
    kv_exit();
    return right ? 0 : 1;
}

}  // namespace

int main() {
    std::printf("INT 14h per request, COM1 at 115200 8N1: UART accesses (the handler's included), I/O delays,\n"
                "far-memory accesses and simulated time\n");
    return run("16550A", sim::UartKind::U16550A) | run("16450", sim::UartKind::U16450);
}
