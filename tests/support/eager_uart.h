// A UART fed by a line without pace, as an emulator's character device feeds one: the next
// byte is there the moment the receiver has room by the rule QEMU's 16550A follows (with the
// FIFO on, up to the trigger level, and past it one byte at a time while the FIFO is not full;
// with it off, whenever the receive buffer is empty). A handler reading it never finds it
// drained while bytes are queued: however many it reads in one interrupt, more follow. The
// sender obeys the XOFF and XON the UART transmits, the moment they are written.
#pragma once
#include <deque>
#include <string_view>

#include "sim/machine.h"

namespace test {

class EagerUart : public sim::IoDevice {
public:
    EagerUart(sim::Machine& m, u16 base, u8 irq) : uart_(m.scheduler(), sim::UartKind::U16550A, base), pic_(m.pic()), irq_(irq) {
        m.io().attach(*this, base, 8);
        uart_.connectIrq([](void* self, bool level) {
            auto* s = static_cast<EagerUart*>(self);
            s->pic_.setLine(s->irq_, level);
        }, this);
    }

    void send(std::string_view bytes) {
        queue_.insert(queue_.end(), bytes.begin(), bytes.end());
        feed();
    }
    usize queued() const { return queue_.size(); }

    u8 read(u16 port) override {
        const u8 v = uart_.read(port);
        feed();
        return v;
    }
    void write(u16 port, u8 value) override {
        uart_.write(port, value);
        if (port == uart_.base() && !(uart_.registers().lcr & sim::Uart::kLcrDlab)) {
            if (value == kXoff) stopped_ = true;
            if (value == kXon) stopped_ = false;
        }
        feed();
    }
    bool stopped() const { return stopped_; }

private:
    int room() const {
        const int held = uart_.rxCount();
        if (!uart_.fifoOn()) return held == 0 ? 1 : 0;
        static constexpr int kLevels[4] = {1, 4, 8, 14};
        const int trigger = kLevels[uart_.registers().fcr >> 6];
        if (held >= 16) return 0;
        return held <= trigger ? trigger - held : 1;
    }
    void feed() {
        for (int n = room(); n > 0 && !queue_.empty() && !stopped_; --n) {
            const sim::Uart::Registers& regs = uart_.registers();
            uart_.receiveFrame(sim::Frame{u8(queue_.front()), u8(regs.lcr & sim::Uart::kLcrFormat), regs.dl});
            queue_.pop_front();
        }
    }

    sim::Uart uart_;
    sim::Pic& pic_;
    u8 irq_;
    std::deque<char> queue_;
    bool stopped_ = false;
    static constexpr u8 kXon = 0x11, kXoff = 0x13;
};

}  // namespace test
