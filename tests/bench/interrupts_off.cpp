// How long the driver keeps interrupts off: every service and handler on the simulated PC,
// measured by the machine in the cost model (1 us a port access or I/O delay). COM1 receives
// a flood at 115200 with the FIFO at trigger 14 while the program calls the services, lets the
// receive chain grow long and flushes it, builds and discards a long chain on a closed port,
// sends, cancels and reopens; then a stuck UART on COM1.
#include <cstdio>
#include <string>

#include "client/korvel.h"
#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/service_call.h"
#include "tests/support/stretch_report.h"
#include "tests/support/stuck_uart.h"

namespace {

constexpr int kPoolBlocks = 48;
constexpr u16 kUserSegment = 0x9000;

// DX first: every call here names its port.
Regs service(u16 ax, u16 dx, u16 cx = 0, u16 bx = 0, u16 si = 0) { return test::serviceCall(ax, bx, cx, dx, si); }
using test::int14Call;

void openAt115200(u16 port) {
    service(0x1401, port);
    service(0x1425, port, 0x03);
    service(0x142A, port, 0xC7);
}

void servicesUnderAFlood() {
    host::Pc pc(sim::MachineDescription::standard().withUart(0x2F8, 3));
    sim::Machine& m = pc.machine();
    sim::Peer peer(m.scheduler(), pc.uart(0x3F8), 1);
    if (int e = kv_entr(kPoolBlocks); e != 0) {
        std::printf("kv_entr: %d\n", e);
        return;
    }
    openAt115200(0);
    openAt115200(1);
    for (u16 i = 0; i < 4096; ++i) platform::farWriteByte(FarPtr{i, kUserSegment}, u8('a' + i % 26));
    m.interruptsOff().clear();

    peer.send(std::string(200'000, 'x'));
    for (int round = 0; round < 40; ++round) {
        m.idle(5 * sim::kMillisecond);
        service(0x1400, 0);                            // PortStatus
        service(0x1415, 0, 512, 0, 0x8000);            // ReadBlock
        service(0x1413, 1);                            // SendCount
        if (service(0x1413, 1).ax == 0) service(0x1412, 1, 300, 0, kUserSegment);  // SendBlock
        service(0x1409, 0, 0x800, 0x100);              // FlowEnable
        service(0x140A, 0);                            // FlowDisable
        int14Call(0x03, 0, 0);
        int14Call(0x02, 0, 0);
    }
    // The chain grows to the whole pool unread, and is flushed while the flood goes on.
    m.idleUntil([&] { return service(0x0011, 0).cx == 0; }, 10 * sim::kSecond);
    service(0x140E, 0);                                // RxFlush
    service(0x1414, 1);                                // SendCancel
    service(0x1429, 1);                                // FifoOff
    service(0x142A, 1, 0xC7);                          // FifoOn
    service(0x1402, 1);                                // PortClose
    // A long chain on the closed port, then given back.
    service(0x142B, 1, 0, 0);
    for (int i = 0; i < 40; ++i) service(0x142B, 1);   // ChainExtend
    service(0x142C, 1);                                // ChainDiscard
    service(0x1401, 1);                                // PortOpen
    service(0x1425, 1, 0x03);                          // LineInit115200
    int14Call(0x01, 'z', 1);
    int14Call(0x00, 0xE3, 1);
    m.idle(20 * sim::kMillisecond);
    service(0x1402, 0);
    service(0x1402, 1);

    std::printf("services and handlers, COM1 receiving at 115200 (FIFO trigger 14), COM2 sending; pool %d blocks\n",
                kPoolBlocks);
    test::printLongestStretches(m.interruptsOff(), u8(kv_vector));
    kv_exit();
}

void stuckUart() {
    host::Pc pc(sim::MachineDescription::bare());
    sim::Machine& m = pc.machine();
    test::StuckUart stuck(m, 0x3F8);
    if (kv_entr(4) != 0) return;
    service(0x1401, 0);
    m.interruptsOff().clear();
    stuck.iirReads = 0;
    pc.pic().setLine(4, true);
    m.idle(sim::kMillisecond);
    pc.pic().setLine(4, false);
    const sim::Stretch& s = m.interruptsOff().longest();
    std::printf("a stuck UART on COM1 (IIR always 06h): one interrupt keeps interrupts off %.1f us, %u accesses,"
                " %u IIR reads\n",
                double(s.length) / sim::kMicrosecond, s.accesses, stuck.iirReads);
    service(0x1402, 0);
    kv_exit();
}

}  // namespace

int main() {
    servicesUnderAFlood();
    stuckUart();
    return 0;
}
