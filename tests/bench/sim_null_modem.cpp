// How many UART bytes per host second the simulated PC moves through a null-modem cable, with
// interrupt handlers at both ends: COM1 and COM2 at 115200 baud, FIFOs at trigger level 14,
// each end sending a numbered stream to the other and checking every byte it receives.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/host/pc.h"
#include "platform/platform.h"
#include "sim/null_modem.h"

namespace {

constexpr u32 kBytesEachWay = 4'000'000;

// The counters double as the stream's numbering: a byte carries the low 8 bits of its sender's
// count, so after 257 bytes the receiver expects 01h.
struct End {
    u16 base;
    u32 sent = 0;
    u32 received = 0;
    u32 interrupts = 0;
};
End ends[2] = {{0x3F8}, {0x2F8}};

void serve(End& e) {
    ++e.interrupts;
    // Repeats until IIR bit 0 says nothing is pending: the edge-triggered interrupt controller
    // sees no new edge while the UART still holds its line. 64 passes bound one interrupt.
    for (int pass = 0; pass < 64; ++pass) {
        u8 iir = platform::inb(u16(e.base + 2));
        if (iir & 1) break;
        // Drops the FIFO-enabled bits, so C4h selects case 04h.
        switch (iir & 0x0F) {
        case 0x04:
        case 0x0C:
            while (platform::inb(u16(e.base + 5)) & 1) {
                u8 b = platform::inb(e.base);
                if (b != u8(e.received)) {
                    std::fprintf(stderr, "byte %u at %03Xh is %02Xh\n", e.received, e.base, b);
                    std::exit(1);
                }
                ++e.received;
            }
            break;
        case 0x02:
            // An empty transmitter has room for 16 bytes in its FIFO. Once the quota is sent
            // nothing is written, and the IIR read has already cleared the request.
            for (int i = 0; i < 16 && e.sent < kBytesEachWay; ++i) platform::outb(e.base, u8(e.sent++));
            break;
        // Reading line and modem status clears those two causes.
        default: platform::inb(u16(e.base + 5)), platform::inb(u16(e.base + 6)); break;
        }
    }
    platform::outb(0x20, 0x20);
}

void com1() { serve(ends[0]); }
void com2() { serve(ends[1]); }

void open(const End& e, u8 vector, platform::Entry entry) {
    platform::setVector(vector, platform::entryAddress(entry));
    // Bit 7 switches the divisor latch in for the next two writes, which load 1; writing 03h then
    // brings the data and interrupt-enable registers back.
    platform::outb(u16(e.base + 3), 0x80);
    platform::outb(e.base, 1);
    platform::outb(u16(e.base + 1), 0);
    platform::outb(u16(e.base + 3), 0x03);
    platform::outb(u16(e.base + 2), 0xC7);
    platform::outb(u16(e.base + 4), 0x0B);
    // Comes last, once vector and OUT2 are set: enabling the interrupt of an empty transmitter
    // raises it, which starts the sending.
    platform::outb(u16(e.base + 1), 0x03);
}

}  // namespace

int main() {
    host::ProgramImage image{};
    image.com1 = &com1;
    image.com2 = &com2;
    host::Pc pc(sim::MachineDescription::standard().withUart(0x2F8, 3), image);
    sim::NullModem cable(pc.machine().scheduler(), pc.uart(0x3F8), pc.uart(0x2F8));

    platform::outb(0x21, u8(platform::inb(0x21) & ~0x18));
    open(ends[0], 0x0C, platform::Entry::Com1);
    open(ends[1], 0x0B, platform::Entry::Com2);

    auto start = std::chrono::steady_clock::now();
    sim::Time simStart = pc.machine().now();
    while (ends[0].received < kBytesEachWay || ends[1].received < kBytesEachWay) platform::relax();
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Both directions run at once, so 4,000,000 bytes of 10 bits need about 347 s.
    double simulated = double(pc.machine().now() - simStart) / sim::kSecond;

    u32 bytes = ends[0].received + ends[1].received;
    std::printf("null-modem, 115200 baud, FIFO trigger 14, interrupts at both ends\n");
    std::printf("  bytes moved           %u\n", bytes);
    std::printf("  interrupts            %u\n", ends[0].interrupts + ends[1].interrupts);
    std::printf("  simulated time        %.1f s\n", simulated);
    std::printf("  host time             %.3f s\n", host);
    std::printf("  UART bytes per host s %.2f million\n", bytes / host / 1e6);
    return 0;
}
