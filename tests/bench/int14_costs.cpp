// What a BIOS-style program pays for INT 14h on a port the driver serves: per request, the
// UART accesses and the simulated time, for a byte taken from the chain, a byte sent and a
// status; and the share of the line a program reaches that sends with AH=01h byte by byte.
// COM1 at 115200 8N1 with a peer, on a 16550A with its FIFO at trigger 14 and on a 16450.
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

u16 int14(u8 ah, u8 al) { return test::int14Call(ah, al, 0); }  // COM1

struct Cost {
    double accesses;
    double micros;
};

template <typename F>
Cost measure(host::Pc& pc, test::SpiedUart& spy, u16 times, F request) {
    spy.clearLog();
    const sim::Time start = pc.machine().now();
    for (u16 i = 0; i < times; ++i) request(i);
    return Cost{double(spy.log().size()) / times, double(pc.machine().now() - start) / 1000.0 / times};
}

int run(const char* name, sim::UartKind kind) {
    host::Pc pc(sim::MachineDescription::bare());
    test::SpiedUart spy(pc.machine(), 0x3F8, 4, kind);
    sim::Peer peer(pc.machine().scheduler(), spy.uart(), 1, 0x03);
    const PortRecord& com1 = *reinterpret_cast<const PortRecord*>(pc.sharedMemory());
    if (kv_entr(16) != 0 || lowByte(test::serviceCall(0x1401, 0, 0, 0).ax) != 0) return 1;
    test::serviceCall(0x1425, 0, 0x03, 0);  // LineInit115200, 8N1
    if (kind == sim::UartKind::U16550A) test::serviceCall(0x142A, 0, 0xC7, 0);

    // Bytes already in the chain: the cost of taking them, not of waiting for them.
    std::string text(kBytes, '\0');
    for (u16 i = 0; i < kBytes; ++i) text[i] = char(i * 13);
    peer.send(text);
    if (!pc.machine().idleUntil([&] { return u32(com1.rxBytes) == kBytes; }, sim::kSecond)) return 1;
    bool inOrder = true;
    const Cost receive = measure(pc, spy, kBytes, [&](u16 i) {
        inOrder &= lowByte(int14(0x02, 0)) == u8(text[i]);
    });
    const Cost status = measure(pc, spy, 1000, [](u16) { int14(0x03, 0); });

    const sim::Time start = pc.machine().now();
    const Cost send = measure(pc, spy, kBytes, [](u16 i) { int14(0x01, u8(i)); });
    pc.machine().idleUntil([&] { return peer.received().size() == kBytes; }, sim::kSecond);
    const double lineShare = double(kBytes) * double(peer.characterTime()) / double(pc.machine().now() - start);

    std::printf("%-8s receive %5.1f accesses %6.1f us | send %5.1f accesses %6.1f us | status %4.1f accesses"
                " | AH=01h stream uses %3.0f%% of the line%s\n",
                name, receive.accesses, receive.micros, send.accesses, send.micros, status.accesses,
                100.0 * lineShare, inOrder && peer.received().size() == kBytes ? "" : "  (BYTES WRONG)");
    kv_exit();
    return inOrder ? 0 : 1;
}

}  // namespace

int main() {
    std::printf("INT 14h per request, COM1 at 115200 8N1: UART accesses (the handler's included) and simulated time\n");
    return run("16550A", sim::UartKind::U16550A) | run("16450", sim::UartKind::U16450);
}
