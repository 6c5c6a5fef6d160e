// The CPU's actions on the machine: what platform/host calls for the program and its handlers.
#include "sim/fail.h"
#include "sim/machine.h"

namespace sim {

// Time moves first, so an interrupt raised by an event within the cost can be delivered before the
// caller goes on.
void Machine::step(Time cost) {
    scheduler_.advance(cost);
    stress_.point();
    deliveryPoint();
}

// The device is read before the cost is charged, so a handler that runs in the step cannot change
// the value returned.
u8 Machine::in(u16 port) {
    const u8 v = io_.read(port);
    ++accesses_;
    step(kPortAccessCost);
    return v;
}

u16 Machine::inWord(u16 port) {
    const u16 v = io_.readWord(port);
    ++accesses_;
    step(kPortAccessCost);
    return v;
}

void Machine::out(u16 port, u8 value) {
    io_.write(port, value);
    ++accesses_;
    step(kPortAccessCost);
}

void Machine::ioDelay() {
    ++delays_;
    step(kIoDelayCost);
}

void Machine::relax() {
    if (relaxWatch_) relaxWatch_(relaxContext_);
    checkWatchdog();
    // With an event close by, one plain spin is charged; otherwise the clock skips ahead, so that
    // polling loops need not count through empty time.
    if (scheduler_.nextEvent() <= now() + kSpinCost)
        scheduler_.advance(kSpinCost);
    else
        scheduler_.advanceToNextEvent(kRelaxHorizon);
    deliveryPoint();
}

void Machine::checkWatchdog() const {
    if (now() > watchdog_)
        fail("still waiting after %llu s of simulated time: a wait that never ends?",
             static_cast<unsigned long long>(watchdog_ / kSecond));
}

// Time spent in handlers counts towards the duration. With 10 units to pass and events at 4 and
// 12, the clock stops at 4, delivers, then goes to 10; a handler can carry it past the end.
void Machine::idle(Time duration) {
    const Time end = now() + duration;
    while (now() < end) {
        const Time next = scheduler_.nextEvent();
        scheduler_.advanceTo(next < end ? next : end);
        deliveryPoint();
    }
}

// ---- the interrupt flag ----

void Machine::disableInterrupts() {
    // A repeated CLI must not restart the stretch being measured, or its earlier part would be
    // lost.
    if (!cpu_.interruptsEnabled()) return;
    cpu_.setFlagsUnwatched(u16(cpu_.flags() & ~kFlagInterrupt));
    stretchBegins();
}

void Machine::enableInterrupts() {
    stress_.holdStretch();
    if (!cpu_.interruptsEnabled()) {
        cpu_.setFlagsUnwatched(u16(cpu_.flags() | kFlagInterrupt));
        stretchEnds();
    }
    deliveryPoint();
}

u16 Machine::saveFlags() {
    stress_.point();
    return cpu_.flags();
}

void Machine::restoreFlags(u16 f) {
    if (f & kFlagInterrupt) stress_.holdStretch();
    const bool wasOn = cpu_.interruptsEnabled();
    cpu_.setFlagsUnwatched(f);
    // Only a real change reaches the meter. In nested save, disable and restore, the inner restore
    // leaves IF off and the outer stretch runs on.
    if (cpu_.interruptsEnabled() != wasOn) wasOn ? stretchBegins() : stretchEnds();
    deliveryPoint();
}

void Machine::interruptFlagChanged(void* self, bool on) {
    auto* m = static_cast<Machine*>(self);
    if (on)
        m->stretchEnds();
    else
        m->stretchBegins();
}

// ---- interrupts ----

void Machine::deliver() {
    // Both conditions are tested again after each handler, so requests that came up meanwhile are
    // served in turn, provided IF is on again.
    while (pic_.interruptPending() && cpu_.interruptsEnabled()) {
        const u8 vector = pic_.acknowledge();
        ++delivered_[vector];
        scheduler_.advance(kInterruptCost);
        Regs r{};
        // Must exist before the CPU enters the handler: clearing IF there begins a stretch, which
        // is booked to this vector.
        InterruptsOffMeter::Serving serving(interruptsOff_, StretchOrigin{StretchOrigin::Kind::Hardware, vector, 0});
        cpu_.interrupt(vector, r);
    }
}

void Machine::softwareInterrupt(u8 vector, Regs& r) {
    stress_.point();
    // Counted before entry, for the stretch already open in the caller; the one an INT itself
    // opens is not charged with it.
    if (!cpu_.interruptsEnabled()) interruptsOff_.softwareInterrupt();
    {
        InterruptsOffMeter::Serving serving(interruptsOff_, StretchOrigin{StretchOrigin::Kind::Software, vector, r.ax});
        cpu_.interrupt(vector, r);
    }
    // Runs after the scope has closed, so that interrupts delivered here are not nested in this
    // INT's origin.
    deliveryPoint();
}

// ---- far memory ----

u8 Machine::readByte(FarPtr p) {
    // Far memory costs no simulated time and is no delivery point; it is only counted. The watch
    // runs after the read, so what it changes shows only in later reads.
    ++memoryAccesses_;
    stress_.point();
    const u8 v = memory_->readByte(p);
    if (readWatch_) readWatch_(readContext_, p);
    return v;
}

void Machine::writeByte(FarPtr p, u8 v) {
    ++memoryAccesses_;
    stress_.point();
    memory_->writeByte(p, v);
}

u16 Machine::readWord(FarPtr p) {
    ++memoryAccesses_;
    stress_.point();
    const u16 v = memory_->readWord(p);
    if (readWatch_) readWatch_(readContext_, p);
    return v;
}

void Machine::writeWord(FarPtr p, u16 v) {
    ++memoryAccesses_;
    stress_.point();
    memory_->writeWord(p, v);
}

}  // namespace sim
