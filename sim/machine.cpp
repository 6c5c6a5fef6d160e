/*
 * Turns a description into connected devices and carries their interrupt requests to the 8259.
 * Each standalone UART and each board gets its own source record, which the shared callback passes
 * to setIrq to merge sources on one line. The timer tick and the keyboard go through pulseIrq
 * instead.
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
      stress_(d.stress, *this),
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
        auto& u = uarts_.emplace_back(std::make_unique<Uart>(scheduler_, spec.kind, spec.base, spec.quirks));
        io_.attach(*u, spec.base, 8);
        u->connectIrq(irqSink, &newIrqSource(spec.irq));
    }
    for (const BoardSpec& spec : d.boards) {
        if (!Board::isKnownType(spec.type)) fail("no board has a status register of type %02Xh", spec.type);
        auto& b = boards_.emplace_back(std::make_unique<Board>(spec.type, spec.statusPort, spec.irq));
        // These UARTs join uarts_, so uartAt finds them too, but only the board is connected to
        // irqSink: together they count as one source.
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
    // irqLevels_ has eight entries, so this check also keeps setIrq's index in range.
    if (irq > 7) fail("IRQ %u is beyond the first 8259", irq);
    u32 bit = 0;
    // Takes twice the highest bit already used on this IRQ: after sources 1 and 2, the next gets
    // 4.
    for (auto& s : irqSources_)
        if (s->irq == irq) bit = s->bit << 1 > bit ? s->bit << 1 : bit;
    if (bit == 0) bit = 1;
    // Allocated singly so that the address given to a device stays valid as the vector grows.
    return *irqSources_.emplace_back(std::make_unique<IrqSource>(IrqSource{this, irq, bit}));
}

// The line falls only when its last source lets go: with levels 3, dropping bit 1 leaves 2 and the
// line high. A source that rises meanwhile makes no new edge.
void Machine::setIrq(u8 irq, u32 sourceBit, bool level) {
    u32& l = irqLevels_[irq];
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

}  // namespace sim
