// The KORVEL driver itself over a null-modem cable on the simulated PC: COM1 sends blocks
// with SendBlock, COM2 takes them with ReadBlock, both at 115200 baud with FIFOs on. Prints
// the bytes moved per host second, the rate the driver's own tests run at, on a normal
// machine and in stress mode; every byte is checked in both.
#include <chrono>
#include <cstdio>

#include "client/korvel.h"
#include "platform/host/pc.h"
#include "platform/platform.h"
#include "sim/null_modem.h"

namespace {

constexpr u32 kBytes = 2'000'000;
constexpr u16 kChunk = 4096;

Regs call(u16 function, u16 port, u16 cx = 0, FarPtr buffer = {0, 0}) {
    Regs r{};
    r.ax = function;
    r.dx = port;
    r.cx = cx;
    r.bx = buffer.off;
    r.si = buffer.seg;
    platform::softwareInterrupt(u8(kv_vector), r);
    return r;
}

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

}  // namespace

int transfer(bool stress) {
    auto d = sim::MachineDescription::standard().withUart(0x2F8, 3);
    if (stress) d.withStress();
    host::Pc pc(d);
    sim::NullModem cable(pc.machine().scheduler(), pc.uart(0x3F8), pc.uart(0x2F8));
    if (kv_entr(32) != 0) return fail("kv_entr failed");
    for (u16 port : {0, 1}) {
        call(0x1425, port, 0x03);  // LineInit115200, 8N1
        call(0x142A, port, 0xC7);  // FifoOn, trigger 14
        if (lowByte(call(0x1401, port).ax) != 0) return fail("PortOpen failed");
    }
    FarPtr out = platform::heapAllocate(kChunk);
    FarPtr in = platform::heapAllocate(kChunk);
    for (u16 i = 0; i < kChunk; ++i) platform::farWriteByte(out + i, u8(i));

    auto start = std::chrono::steady_clock::now();
    sim::Time simStart = pc.machine().now();
    u32 sent = 0, received = 0;
    while (received < kBytes) {
        if (sent < kBytes && call(0x1413, 0).ax == 0) {  // SendCount: the last block has gone
            if (call(0x1412, 0, kChunk, out).ax != 0) return fail("SendBlock refused");
            sent += kChunk;
        }
        u16 n = call(0x1415, 1, kChunk, in).ax;  // ReadBlock
        for (u16 i = 0; i < n; ++i)
            if (platform::farReadByte(in + i) != u8(received + i)) return fail("a byte arrived wrong");
        received += n;
        platform::relax();
    }
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double simulated = double(pc.machine().now() - simStart) / sim::kSecond;
    for (u16 port : {0, 1}) call(0x1402, port);
    kv_exit();

    std::printf("KORVEL driver, COM1 to COM2 over a null-modem cable, 115200 baud, FIFO trigger 14%s\n",
                stress ? ", stress mode" : "");
    std::printf("  bytes moved           %u\n", received);
    std::printf("  simulated time        %.1f s\n", simulated);
    std::printf("  host time             %.3f s\n", host);
    // The goal on a normal machine; host seconds depend on the host and its load, so compare
    // runs of one host.
    std::printf("  bytes per host s      %.2f million%s\n", received / host / 1e6, stress ? "" : "   (goal 5)");
    return 0;
}

int main() { return transfer(false) || transfer(true); }
