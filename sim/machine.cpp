/*
 * Wires the devices to the CPU and moves simulated time. A device's line change goes through
 * setIrq() to the 8259, and deliver() hands what is pending there to the CPU while IF is 1. The
 * waiting operations advance the scheduler first and check for interrupts after, so that what an
 * event raises is seen at once. Serving objects tell the interrupts-off meter where a stretch
 * began.
 */
#include "sim/machine.h"

#include "sim/fail.h"

namespace sim {

Machine* Machine::current_ = nullptr;

Machine::Machine(const MachineDescription& d)
    : memory_(std::make_unique<Memory>()),
      cpu_(*memory_),
      keyboard_(scheduler_),
      tick_(scheduler_, [](void* m) { static_cast<Machine*>(m)->pulseIrq(TickSource::kIrq); }, this),
      stress_(d.stress),
      watchdog_(d.watchdog),
      bios_(*this),
      dos_(*this) {
    io_.attach(pic_, Pic::kCommandPort, 2);
    io_.attach(keyboard_, Keyboard::kDataPort, 1);
    keyboard_.connectIrq([](void* m) { static_cast<Machine*>(m)->pulseIrq(Keyboard::kIrq); }, this);

    auto irqSink = [](void* source, bool level) {
        auto* s = static_cast<IrqSource*>(source);
        s->machine->setIrq(s->irq, s->bit, level);
    };
    for (const UartSpec& spec : d.uarts) {
        // The bus keeps a raw pointer to the device; holding it by unique_ptr keeps that address
        // fixed when the vector grows.
        auto& u = uarts_.emplace_back(std::make_unique<Uart>(scheduler_, spec.kind, spec.base, spec.quirks));
        io_.attach(*u, spec.base, 8);
        u->connectIrq(irqSink, &newIrqSource(spec.irq));
    }
    for (const BoardSpec& spec : d.boards) {
        if (!Board::isKnownType(spec.type)) fail("no board has a status register of type %02Xh", spec.type);
        auto& b = boards_.emplace_back(std::make_unique<Board>(spec.type, spec.statusPort, spec.irq));
        for (u16 base : spec.uartBases) {
            auto& u = uarts_.emplace_back(std::make_unique<Uart>(scheduler_, spec.kind, base, spec.quirks));
            io_.attach(*u, base, 8);
            b->addUart(*u);
        }
        if (b->hasStatusRegister()) io_.attach(*b, spec.statusPort, b->statusPortCount());
        b->connectIrq(irqSink, &newIrqSource(spec.irq));
    }

    cpu_.watchInterruptFlag(&Machine::interruptFlagChanged, this);
    // As the BIOS leaves the 8259: timer and keyboard unmasked, everything else masked.
    pic_.write(Pic::kDataPort, 0xFC);
    bios_.install(d.romDivisorTable);
    dos_.install(d.heapLimit);
}

Machine::IrqSource& Machine::newIrqSource(u8 irq) {
    if (irq > 7) fail("IRQ %u is beyond the first 8259", irq);
    u32 bit = 0;
    // Each source on a line gets the next higher bit: the first on IRQ 4 gets 1, the second 2, the
    // third 4.
    for (auto& s : irqSources_)
        if (s->irq == irq) bit = s->bit << 1 > bit ? s->bit << 1 : bit;
    if (bit == 0) bit = 1;
    return *irqSources_.emplace_back(std::make_unique<IrqSource>(IrqSource{this, irq, bit}));
}

void Machine::setIrq(u8 irq, u32 sourceBit, bool level) {
    u32& l = irqLevels_[irq];
    // The line drops only when the last device holding it lets go.
    l = level ? (l | sourceBit) : (l & ~sourceBit);
    pic_.setLine(irq, l != 0);
}

void Machine::pulseIrq(u8 irq) {
    // The timer and the keyboard hold their lines long past any interrupts-off stretch.
    pic_.pulse(irq);
}

Uart* Machine::uartAt(u16 base) {
    for (auto& u : uarts_)
        if (u->base() == base) return u.get();
    return nullptr;
}

void Machine::runToNextEvent() {
    Time next = scheduler_.nextEvent();
    // An event 250 µs away is not reached in one call: time moves 100 µs and stops.
    Time horizon = now() + kRelaxHorizon;
    scheduler_.advanceTo(next < horizon ? next : horizon);
}

void Machine::stressJump() {
    // What is pending already goes first: jumping to the next event before it would let that
    // event (the next character, say) overrun it.
    deliveryPoint();
    runToNextEvent();
    deliveryPoint();
}

void Machine::checkWatchdog() const {
    if (now() > watchdog_)
        fail("still waiting after %llu s of simulated time: a wait that never ends?",
             static_cast<unsigned long long>(watchdog_ / kSecond));
}

void Machine::relax() {
    if (relaxWatch_) relaxWatch_(relaxContext_);
    checkWatchdog();
    // Jumping to an event due right now would move time by nothing, so a near event costs a full
    // pass instead and a counted wait still progresses.
    if (scheduler_.nextEvent() <= now() + kSpinCost)
        scheduler_.advance(kSpinCost);
    else
        runToNextEvent();
    deliveryPoint();
}

void Machine::idle(Time duration) {
    Time end = now() + duration;
    // The end is fixed beforehand, so time spent in delivered handlers counts towards the
    // duration, and a handler entered close to the end can overrun it.
    while (now() < end) {
        Time next = scheduler_.nextEvent();
        scheduler_.advanceTo(next < end ? next : end);
        deliveryPoint();
    }
}

void Machine::deliver() {
    while (pic_.interruptPending() && cpu_.interruptsEnabled()) {
        u8 vector = pic_.acknowledge();
        ++delivered_[vector];
        // This time passes before the CPU clears IF, so it stays out of the handler's
        // interrupts-off stretch.
        scheduler_.advance(kInterruptCost);
        Regs r{};
        // Must precede the interrupt: clearing IF opens a stretch, which takes its origin from
        // serving_.
        Serving serving(*this, StretchOrigin{StretchOrigin::Kind::Hardware, vector, 0});
        cpu_.interrupt(vector, r);
    }
}

void Machine::softwareInterrupt(u8 vector, Regs& r) {
    stressPoint();
    // Counts only towards a stretch already open. With IF set, the INT opens a new one, whose
    // count starts at zero.
    if (!cpu_.interruptsEnabled()) interruptsOff_.softwareInterrupt();
    {
        Serving serving(*this, StretchOrigin{StretchOrigin::Kind::Software, vector, r.ax});
        cpu_.interrupt(vector, r);
    }
    // The caller's IF is back, so interrupts that waited behind the handler come in here.
    deliveryPoint();
}

void Machine::interruptFlagChanged(void* self, bool on) {
    auto* m = static_cast<Machine*>(self);
    const InterruptsOffMeter::Counters at{m->now(), m->accesses_, m->delays_, m->memoryAccesses_};
    // The origin is read only when a stretch begins; its end is charged to that place, whatever is
    // being served by then.
    if (on)
        m->interruptsOff_.end(at);
    else
        m->interruptsOff_.begin(at, m->serving_);
}

}  // namespace sim
