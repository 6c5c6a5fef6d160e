// A UART that answers like one until its interrupts are enabled, then reports a line-status
// cause whatever is read: a stuck part, which a handler must leave at its pass bound.
#pragma once
#include "driver/serial/uart.h"
#include "sim/machine.h"

namespace test {

class StuckUart : public sim::IoDevice {
public:
    StuckUart(sim::Machine& m, u16 base) : base_(base) { m.io().attach(*this, base, 8); }
    u8 read(u16 port) override {
        const u16 reg = u16(port - base_);
        if (reg == uart::kIir) {
            ++iirReads;
            return ier_ ? uart::kIirLineStatus : uart::kIirNone;
        }
        if (reg == uart::kLsr) return uart::kLsrThrEmpty | uart::kLsrTxEmpty;
        return reg == uart::kMcr ? mcr_ : 0;
    }
    void write(u16 port, u8 value) override {
        const u16 reg = u16(port - base_);
        if (reg == uart::kIer) ier_ = value;
        if (reg == uart::kMcr) mcr_ = value;
    }
    u8 ier() const { return ier_; }
    u32 iirReads = 0;

private:
    u16 base_;
    u8 ier_ = 0;
    u8 mcr_ = 0;
};

}  // namespace test
