// The keyboard controller as far as the break key goes: a scan code at port 60h and IRQ1.
// A test presses a key now, or has it pressed at a time of its choosing while the program
// runs.
#pragma once
#include <deque>

#include "platform/platform.h"
#include "sim/io_bus.h"
#include "sim/scheduler.h"

namespace sim {

class Keyboard : public IoDevice {
public:
    static constexpr u16 kDataPort = 0x60;
    static constexpr u8 kIrq = 1;
    // The code the controller reports for Ctrl+Break (the break key's make code with Ctrl held).
    static constexpr u8 kBreakScanCode = 0x46;

    explicit Keyboard(Scheduler& scheduler) : scheduler_(scheduler) {
        timer_ = Timer{&Keyboard::onDue, this};
        scheduler_.add(timer_);
    }

    using IrqPulse = void (*)(void* context);
    void connectIrq(IrqPulse pulse, void* context) {
        pulse_ = pulse;
        context_ = context;
    }

    // A key goes down: its code waits at port 60h and IRQ1 pulses.
    void press(u8 scanCode) {
        data_ = scanCode;
        if (pulse_) pulse_(context_);
    }
    // The same at `when`; presses are kept in the order of their times.
    void pressAt(Time when, u8 scanCode) {
        auto at = pending_.begin();
        while (at != pending_.end() && at->when <= when) ++at;
        pending_.insert(at, Pending{when, scanCode});
        scheduler_.arm(timer_, pending_.front().when);
    }
    bool pressesPending() const { return !pending_.empty(); }

    u8 read(u16) override { return data_; }
    void write(u16, u8) override {}

private:
    struct Pending {
        Time when;
        u8 scanCode;
    };

    static void onDue(void* self) {
        auto* k = static_cast<Keyboard*>(self);
        const u8 code = k->pending_.front().scanCode;
        k->pending_.pop_front();
        if (!k->pending_.empty()) k->scheduler_.arm(k->timer_, k->pending_.front().when);
        k->press(code);
    }

    Scheduler& scheduler_;
    Timer timer_;
    std::deque<Pending> pending_;
    u8 data_ = 0;  // port 60h: the last scan code
    IrqPulse pulse_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace sim
