// The modem control lines and the break condition: one bit of MCR or LCR each.
#include "driver/core/services.h"
#include "driver/serial/port_config.h"

namespace {

// Unguarded read-modify-write: the interrupt handlers never write MCR or LCR.
void setBits(Regs& r, u16 reg, u8 bits) {
    if (const PortRecord* rec = uartPortOf(r)) {
        uartOutDelayed(*rec, reg, u8(uartInDelayed(*rec, reg) | bits));
    }
}

void clearBits(Regs& r, u16 reg, u8 bits) {
    if (const PortRecord* rec = uartPortOf(r)) {
        uartOutDelayed(*rec, reg, u8(uartInDelayed(*rec, reg) & ~bits));
    }
}

void testBit(Regs& r, u16 reg, u8 bit) {
    const PortRecord* rec = uartPortOf(r);
    if (!rec) {
        r.ax = kRefusedAx;
        return;
    }
    r.ax = (uartInDelayed(*rec, reg) & bit) ? 1 : 0;
}

}  // namespace

void DtrOn(Regs& r) { setBits(r, uart::kMcr, uart::kMcrDtr); }
void DtrOff(Regs& r) { clearBits(r, uart::kMcr, uart::kMcrDtr); }
void DtrGet(Regs& r) { testBit(r, uart::kMcr, uart::kMcrDtr); }
void RtsOn(Regs& r) { setBits(r, uart::kMcr, uart::kMcrRts); }
void RtsOff(Regs& r) { clearBits(r, uart::kMcr, uart::kMcrRts); }
void RtsGet(Regs& r) { testBit(r, uart::kMcr, uart::kMcrRts); }
void BreakOn(Regs& r) { setBits(r, uart::kLcr, uart::kLcrBreak); }
void BreakOff(Regs& r) { clearBits(r, uart::kLcr, uart::kLcrBreak); }
void BreakGet(Regs& r) { testBit(r, uart::kLcr, uart::kLcrBreak); }
