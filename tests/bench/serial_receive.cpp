// What receiving costs the machine: 64 KB arriving at COM1 at 115200 baud, on a 16550A with its
// FIFO at trigger level 14 and on a 16450. Prints the port accesses and interrupts per received
// byte and the share of the line time that the driver's handler keeps the CPU.
#include <cstdio>
#include <string>

#include "client/korvel.h"
#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/service_call.h"
#include "tests/support/spied_uart.h"

namespace {

using test::serviceCall;

constexpr u16 kCom1 = 0x3F8;
constexpr u8 kCom1Vector = 0x0C;
constexpr u32 kBytes = 65536;

void measure(const char* name, sim::UartKind kind, u16 fifoControl) {
    host::Pc pc(sim::MachineDescription::bare());
    sim::Machine& m = pc.machine();
    test::SpiedUart com1(m, kCom1, 4, kind);  // its log counts the CPU's accesses
    if (kv_entr(16) != 0) {
        std::printf("%s: kv_entr failed\n", name);
        return;
    }
    serviceCall(0x1401, 0, 0, 0);           // PortOpen
    serviceCall(0x1425, 0, 0x03, 0);        // LineInit115200, 8N1
    if (fifoControl) serviceCall(0x142A, 0, fifoControl, 0);  // FifoOn
    sim::Peer peer(m.scheduler(), com1.uart(), 1);
    std::string bytes(kBytes, '\0');
    for (u32 i = 0; i < kBytes; ++i) bytes[i] = char(i * 7);

    const usize accessesBefore = com1.log().size();
    const u32 eoisBefore = pc.pic().eoiCount();
    const u32 interruptsBefore = m.delivered(kCom1Vector);
    const sim::Time start = m.now();
    peer.send(bytes);
    u32 received = 0;
    // The program reads what has arrived every 20 ms; its reads touch no UART register.
    for (sim::Time end = start + 20 * sim::kSecond; received < kBytes && m.now() < end;) {
        m.idle(20 * sim::kMillisecond);
        received += serviceCall(0x1415, 0, 0xFFFF, 0, 0x8000).ax;  // ReadBlock
    }
    const sim::Time elapsed = m.now() - start;
    const usize accesses = com1.log().size() - accessesBefore + (pc.pic().eoiCount() - eoisBefore);
    const u32 interrupts = m.delivered(kCom1Vector) - interruptsBefore;
    const double lineTime = double(kBytes) * double(peer.characterTime());
    const double handlerTime = double(accesses) * double(sim::kPortAccessCost) + double(interrupts) * double(sim::kInterruptCost);
    std::printf("%-30s %6u bytes  %5.2f port accesses/byte  %6.4f interrupts/byte  handler %5.1f%% of line time"
                "  (received within %.0f ms of a %.0f ms line time, overruns %u)\n",
                name, received, double(accesses) / received, double(interrupts) / received, 100 * handlerTime / lineTime,
                double(elapsed) / sim::kMillisecond, lineTime / sim::kMillisecond, com1.uart().overruns());
    kv_exit();
}

}  // namespace

int main() {
    std::printf("64 KB received at COM1, 115200 8N1 (port accesses include the end-of-interrupt write)\n");
    measure("16550A, FIFO trigger 14", sim::UartKind::U16550A, 0x00C7);
    measure("16550A, FIFO off", sim::UartKind::U16550A, 0);
    measure("16450", sim::UartKind::U16450, 0);
    return 0;
}
