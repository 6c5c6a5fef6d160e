// Channel 0 of the PC's timer as the BIOS programs it: a rising edge on IRQ0 every 65536
// clocks of 1.193182 MHz, about 18.2 times a second.
#pragma once
#include "platform/platform.h"
#include "sim/scheduler.h"

namespace sim {

class TickSource {
public:
    static constexpr Time kPeriod = Time(65536) * kSecond / 1193182;
    static constexpr u8 kIrq = 0;

    using IrqPulse = void (*)(void* context);
    TickSource(Scheduler& scheduler, IrqPulse pulse, void* context)
        : scheduler_(scheduler), pulse_(pulse), context_(context) {
        timer_ = Timer{&TickSource::onTick, this};
        scheduler_.add(timer_);
        scheduler_.arm(timer_, kPeriod);
    }
    u32 ticks() const { return ticks_; }

private:
    static void onTick(void* self) {
        auto* t = static_cast<TickSource*>(self);
        ++t->ticks_;
        t->scheduler_.arm(t->timer_, t->scheduler_.now() + kPeriod);
        t->pulse_(t->context_);
    }

    Scheduler& scheduler_;
    IrqPulse pulse_;
    void* context_;
    Timer timer_;
    u32 ticks_ = 0;
};

}  // namespace sim
