/*
 * Crosses two UARTs by giving each a wire whose callbacks act on the other; frames and line
 * changes pass at once, while a break waits on a timer.
 */
#include "sim/null_modem.h"

namespace sim {

NullModem::NullModem(Scheduler& scheduler, Uart& a, Uart& b) : scheduler_(scheduler) {
    Uart* uarts[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        End& e = ends_[i];
        e.scheduler = &scheduler;
        e.from = uarts[i];
        e.to = uarts[1 - i];
        e.breakTimer = Timer{&End::onBreakHeld, &e};
        scheduler.add(e.breakTimer);
    }
    // Connects only after both ends are filled in, because the callbacks use their pointers to the
    // UARTs and the scheduler.
    for (End& e : ends_) e.from->connect(&e);
}

NullModem::~NullModem() {
    for (End& e : ends_) {
        e.from->connect(nullptr);
        scheduler_.remove(e.breakTimer);
    }
}

void NullModem::End::outputsChanged(u8 lines) {
    to->setModemInputs(u8(((lines & modem::kRts) ? modem::kCts : 0) |
                          ((lines & modem::kDtr) ? modem::kDsr | modem::kDcd : 0)));
}

void NullModem::End::breakChanged(bool on) {
    if (on)
        scheduler->arm(breakTimer, scheduler->now() + from->characterTime());
    else
        scheduler->cancel(breakTimer);
}

void NullModem::End::onBreakHeld(void* self) {
    auto* e = static_cast<End*>(self);
    e->to->receiveFrame(Frame{0, 0, 0, LineError::Break});
}

}  // namespace sim
