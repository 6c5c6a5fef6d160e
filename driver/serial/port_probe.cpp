// PortAddress and PortProbe: the services of the port table itself.
#include "driver/core/services.h"
#include "driver/serial/port_access.h"

namespace {
constexpr u16 kProbeAnswers = 0;
constexpr u16 kProbeSilent = 1;
}  // namespace

void PortAddress(Regs& r) {
    // A number past the table would hand out memory that is not a record.
    const PortRecord* rec = findPort(r.dl());
    if (rec == nullptr) {
        r.setAl(kRefused);
        return;
    }
    const FarPtr at = platform::farAddressOf(rec);
    r.bx = at.off;
    r.dx = at.seg;
}

// A UART's line control register keeps what is written to it; an empty address does not.
void PortProbe(Regs& r) {
    const PortRecord* rec = findPort(r.dx);
    if (rec == nullptr) {
        r.ax = kRefusedWord;
        return;
    }
    // Base 0 would address the DMA controller's registers.
    if (!hasUart(*rec)) {
        r.ax = kProbeSilent;
        return;
    }
    const u8 found = uartInDelayed(*rec, uart::kLcr);
    const u8 probe = u8(found + 1);
    uartOutDelayed(*rec, uart::kLcr, probe);
    if (uartIn(*rec, uart::kLcr) != probe) {
        r.ax = kProbeSilent;
        return;
    }
    uartOutDelayed(*rec, uart::kLcr, found);
    r.ax = kProbeAnswers;
}
