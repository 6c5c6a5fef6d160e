// A UART whose every register access is logged: put into a machine that has no UART at its
// base, it answers there and raises its IRQ line at the 8259 as a single port does.
// DriverPc::spy builds one; spy.log() holds {register, value, write} for each access.
#pragma once
#include <vector>

#include "sim/machine.h"

namespace test {

struct Access {
    u16 reg;  // offset from the base
    u8 value;
    bool write;
    bool operator==(const Access&) const = default;
};

class SpiedUart : public sim::IoDevice {
public:
    SpiedUart(sim::Machine& m, u16 base, u8 irq, sim::UartKind kind = sim::UartKind::U16550A, u8 quirks = 0)
        : uart_(m.scheduler(), kind, base, quirks), pic_(m.pic()), base_(base), irq_(irq) {
        m.io().attach(*this, base, 8);
        uart_.connectIrq([](void* self, bool level) {
            auto* s = static_cast<SpiedUart*>(self);
            s->pic_.setLine(s->irq_, level);
        }, this);
    }

    sim::Uart& uart() { return uart_; }
    const std::vector<Access>& log() const { return log_; }
    void clearLog() { log_.clear(); }
    std::vector<Access> writesTo(u16 reg) const {
        std::vector<Access> w;
        for (const Access& a : log_)
            if (a.write && a.reg == reg) w.push_back(a);
        return w;
    }

    u8 read(u16 port) override {
        const u8 v = uart_.read(port);
        log_.push_back(Access{u16(port - base_), v, false});
        return v;
    }
    void write(u16 port, u8 value) override {
        log_.push_back(Access{u16(port - base_), value, true});
        uart_.write(port, value);
    }

private:
    sim::Uart uart_;
    sim::Pic& pic_;
    u16 base_;
    u8 irq_;
    std::vector<Access> log_;
};

}  // namespace test
