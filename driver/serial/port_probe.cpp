// PortAddress and PortProbe: the services of the port table itself.
#include "driver/core/services.h"
#include "driver/serial/port_table.h"
#include "driver/serial/uart.h"

namespace {
constexpr u16 kProbeAnswers = 0;
constexpr u16 kProbeSilent = 1;
constexpr u16 kProbeNoPort = 0xFFFF;
}  // namespace

void PortAddress(Regs& r) {
    // A number past the table would hand out memory that is not a record.
    if (!isPortNumber(r.dl())) {
        r.setAl(0xFF);
        return;
    }
    const FarPtr rec = platform::farAddressOf(portTable[r.dl()]);
    r.bx = rec.off;
    r.dx = rec.seg;
}

// A UART's line control register keeps what is written to it; an empty address does not.
void PortProbe(Regs& r) {
    if (!isPortNumber(r.dx)) {
        r.ax = kProbeNoPort;
        return;
    }
    const u16 base = portTable[r.dx]->base;
    // Base 0 would address the DMA controller's registers.
    if (base == 0) {
        r.ax = kProbeSilent;
        return;
    }
    const u16 lcr = base + uart::kLcr;
    const u8 found = platform::inb(lcr);
    platform::ioDelay();
    const u8 probe = u8(found + 1);
    platform::outb(lcr, probe);
    platform::ioDelay();
    if (platform::inb(lcr) != probe) {
        r.ax = kProbeSilent;
        return;
    }
    platform::outb(lcr, found);
    platform::ioDelay();
    r.ax = kProbeAnswers;
}
