// Sixteen busy ports: two boards of seven 16550A ports and COM1 and COM2, every one at 115200
// receiving its own peer's stream at once, the program reading each port's chain every 20 ms.
// The peers start together (in phase: every FIFO reaches its trigger level in the same
// character time) or spread over the time a FIFO takes to fill to its trigger level
// (staggered: the ports' interrupts as far apart as they can be). For each board type and
// trigger level: bytes lost, port accesses a byte, the longest stretch with interrupts off and
// the share of the CPU the handlers keep.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/korvel.h"
#include "platform/host/pc.h"
#include "sim/peer.h"
#include "tests/support/service_call.h"

namespace {

using test::serviceCall;

constexpr int kBoardPorts = 7;
constexpr u16 kBoardBase[2] = {0x280, 0x300};
constexpr u16 kStatusPort[2] = {0x1A0, 0x1A4};
constexpr u8 kBoardIrq[2] = {5, 7};
constexpr u8 kFirstPort[2] = {2, 2 + kBoardPorts};
constexpr int kPorts = 2 + 2 * kBoardPorts;

struct Row {
    u8 boardType;
    u8 fifoControl;  // FIFO on, both emptied, trigger 8 (87h) or 14 (C7h)
    bool staggered;
};

void run(const Row& row, u32 bytesEach) {
    sim::MachineDescription d = sim::MachineDescription::standard().withUart(0x2F8, 3);
    for (int b = 0; b < 2; ++b) {
        std::vector<u16> bases;
        for (int k = 0; k < kBoardPorts; ++k) bases.push_back(u16(kBoardBase[b] + 8 * k));
        d.withBoard({.type = row.boardType, .statusPort = kStatusPort[b], .irq = kBoardIrq[b], .uartBases = bases});
    }
    host::Pc pc(d);
    sim::Machine& m = pc.machine();
    if (int e = kv_entr(48); e != 0) {
        std::printf("kv_entr: %d\n", e);
        std::exit(1);
    }
    std::vector<u16> bases{0x3F8, 0x2F8};
    for (int b = 0; b < 2; ++b) {
        kv_bdstatus(b, kStatusPort[b]);
        kv_bdtype(b, row.boardType);
        kv_bdfirst(b, u16(kFirstPort[b] * 2));
        kv_bdpoll(b, kBoardPorts);
        kv_bdvector(b, u8(0x08 + kBoardIrq[b]));
        kv_bdmask(b, u8(~(1 << kBoardIrq[b])));
        for (int k = 0; k < kBoardPorts; ++k) {
            bases.push_back(u16(kBoardBase[b] + 8 * k));
            kv_setbase(kFirstPort[b] + k, bases.back());
        }
    }
    std::vector<std::unique_ptr<sim::Peer>> peers;
    for (u16 p = 0; p < kPorts; ++p) {
        if (lowByte(serviceCall(0x1401, 0, 0, p).ax) != 0) {
            std::printf("PortOpen %u failed\n", p);
            std::exit(1);
        }
        serviceCall(0x1425, 0, 0x03, p);  // LineInit115200, 8N1
        serviceCall(0x142A, 0, row.fifoControl, p);
        peers.push_back(std::make_unique<sim::Peer>(m.scheduler(), pc.uart(bases[p]), 1));
    }

    std::string stream(bytesEach, '\0');
    for (u32 i = 0; i < bytesEach; ++i) stream[i] = char(0x20 + i % 0x5F);  // never XON or XOFF
    const sim::Time start = m.now() + sim::kMillisecond;
    const int trigger = row.fifoControl == 0xC7 ? 14 : 8;
    const sim::Time spread = row.staggered ? trigger * peers[0]->characterTime() / kPorts : 0;
    for (int p = 0; p < kPorts; ++p) peers[p]->sendAt(start + p * spread, stream);
    m.interruptsOff().clear();
    const u32 accessesBefore = m.portAccesses();

    std::vector<u32> received(kPorts, 0);
    auto busy = [&] {
        for (const auto& peer : peers)
            if (peer->sending()) return true;
        return false;
    };
    while (busy() || m.now() < start + 10 * sim::kMillisecond) {
        m.idle(20 * sim::kMillisecond);
        for (u16 p = 0; p < kPorts; ++p) received[p] += serviceCall(0x1415, 0, 0xFFFF, p, 0x8000).ax;  // ReadBlock
    }
    m.idle(20 * sim::kMillisecond);  // the last time-outs
    for (u16 p = 0; p < kPorts; ++p) received[p] += serviceCall(0x1415, 0, 0xFFFF, p, 0x8000).ax;
    const sim::Time elapsed = m.now() - start;

    unsigned long long got = 0, overruns = 0;
    for (int p = 0; p < kPorts; ++p) {
        got += received[p];
        overruns += pc.uart(bases[p]).overruns();
    }
    const unsigned long long sent = (unsigned long long)bytesEach * kPorts;
    const sim::Stretch& longest = m.interruptsOff().longest();
    const double handlerShare = double(m.interruptsOff().total(sim::StretchOrigin::Kind::Hardware)) / double(elapsed);
    std::printf("  type %02Xh  trigger %2d  %-9s %8llu lost (%llu overruns)  %5.2f accesses/byte"
                "  longest off %6.1f us (vector %02Xh)  handlers %4.1f%% of the CPU\n",
                row.boardType, trigger, row.staggered ? "staggered" : "in phase",
                sent - got, overruns,
                double(m.portAccesses() - accessesBefore) / double(got), double(longest.length) / sim::kMicrosecond,
                longest.origin.vector, 100 * handlerShare);
    for (u16 p = 0; p < kPorts; ++p) serviceCall(0x1402, 0, 0, p);
    kv_exit();
}

}  // namespace

// An argument sets the bytes each port receives (default 1 MB).
int main(int argc, char** argv) {
    const u32 bytesEach = argc > 1 ? u32(std::strtoul(argv[1], nullptr, 0)) : 1u << 20;
    std::printf("16 ports at 115200 8N1 (two boards of 7 on IRQ 5 and 7, COM1, COM2), %u bytes into each\n", bytesEach);
    for (u8 type : {u8(0x0A), u8(0x08)})
        for (u8 fifo : {u8(0x87), u8(0xC7)})
            for (bool staggered : {false, true}) run(Row{type, fifo, staggered}, bytesEach);
    return 0;
}
