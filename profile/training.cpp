// The training run of the profile-guided build: the driver moving data between COM1 and COM2
// of the simulated PC over a null-modem cable, through the client library, in several ways
// that no benchmark measures (both directions at once, rates and formats, FIFO levels, small
// reads, stress mode). Every byte is checked: a run that went wrong would train wrong paths.
#include <cstdio>

#include "client/korvel.h"
#include "platform/host/pc.h"
#include "sim/null_modem.h"

namespace {

struct Leg {
    bool stress;
    u32 baud;
    u8 format;  // line control bits 4-0
    u8 fcr;     // 0: FIFOs off
    u16 chunk;  // bytes a SendBlock
    // At most this many a ReadBlock. In stress mode every far access lets the next byte in: a
    // reader that takes less than a block at a time falls behind until the pool runs out.
    u16 gulp;
    u32 bytes;  // each way
    bool bothWays;
};

constexpr Leg kLegs[] = {
    {false, 57600, 0x03, 0x87, 1000, 64, 300'000, true},
    {false, 38400, 0x1A, 0x00, 300, 4096, 40'000, false},  // 7E1
    {true, 115200, 0x03, 0x47, 4096, 4096, 100'000, true},
};

u16 service(u16 code, int port, u16 cx = 0) {
    Regs r{};
    r.ax = code;
    r.dx = u16(port);
    r.cx = cx;
    kv_service(r);
    return r.ax;
}

bool run(const Leg& leg) {
    auto d = sim::MachineDescription::standard().withUart(0x2F8, 3);
    if (leg.stress) d.withStress();
    host::Pc pc(d);
    sim::NullModem cable(pc.machine().scheduler(), pc.uart(0x3F8), pc.uart(0x2F8));
    if (kv_entr(32) != 0) return false;
    for (int port : {0, 1}) {
        if (kv_line(port, leg.baud, leg.format) != 0) return false;
        leg.fcr ? service(kvcode::FifoOn, port, leg.fcr) : service(kvcode::FifoOff, port);
        if (lowByte(service(kvcode::PortOpen, port)) != 0) return false;
    }
    const u8 mask = (leg.format & 0x03) == 0x02 ? 0x7F : 0xFF;
    const FarPtr out = platform::heapAllocate(leg.chunk);
    const FarPtr in = platform::heapAllocate(leg.gulp);
    for (u16 i = 0; i < leg.chunk; ++i) platform::farWriteByte(out + i, u8(i));
    u32 sent[2] = {}, received[2] = {};
    const int senders = leg.bothWays ? 2 : 1;
    while (received[0] < leg.bytes || (senders == 2 && received[1] < leg.bytes)) {
        for (int from = 0; from < senders; ++from) {
            const int to = 1 - from;
            if (sent[from] < leg.bytes && service(kvcode::SendCount, from) == 0 &&
                kv_send(from, out, leg.chunk) == 0)
                sent[from] += leg.chunk;
            const int n = kv_read(to, in, leg.gulp);
            for (int i = 0; i < n; ++i)
                if (platform::farReadByte(in + u16(i)) != (u8((received[from] + u32(i)) % leg.chunk) & mask))
                    return false;
            received[from] += u32(n);
        }
        platform::relax();
    }
    for (int port : {0, 1}) service(kvcode::PortClose, port);
    kv_exit();
    return true;
}

}  // namespace

int main() {
    for (const Leg& leg : kLegs)
        if (!run(leg)) {
            std::fprintf(stderr, "training: a transfer at %u baud went wrong\n", leg.baud);
            return 1;
        }
    return 0;
}
