/*
 * Keeps request, mask and in-service bits and recomputes the interrupt output after they change,
 * so interruptPending only reads a flag. A request is latched by setLine or pulse, moved into
 * service by acknowledge, and retired by an end-of-interrupt command.
 */
#include "sim/pic.h"

#include "sim/fail.h"

namespace sim {

namespace {
constexpr u8 kOcw3 = 0x08;
constexpr u8 kIcw1 = 0x10;
constexpr u8 kOcw3ReadRegister = 0x02;
constexpr u8 kOcw3ReadIsr = 0x01;
constexpr u8 kOcw3Poll = 0x04;
constexpr u8 kOcw2NonSpecificEoi = 0x20;
constexpr u8 kOcw2SpecificEoi = 0x60;
}  // namespace

// The lowest set bit wins; 8 for no bits ranks below every IRQ, so comparisons need no special
// case.
int Pic::highest(u8 bits) { return bits ? __builtin_ctz(bits) : 8; }

void Pic::update() {
    int request = highest(u8(regs_.irr & ~regs_.imr));
    // With IRQ4 in service, IRQ3 gets through (3 < 4), but IRQ5 and a second IRQ4 wait.
    pending_ = request < highest(regs_.isr);
}

void Pic::pulse(u8 irq) {
    regs_.irr |= u8(1 << irq);
    held_ |= u8(1 << irq);
    update();
}

void Pic::setLine(u8 irq, bool level) {
    u8 bit = u8(1 << irq);
    if (level && !(lines_ & bit)) regs_.irr |= bit;
    // A falling line withdraws its request unless pulse made one that must last until
    // acknowledged.
    if (!level && !(held_ & bit)) regs_.irr &= u8(~bit);
    lines_ = level ? u8(lines_ | bit) : u8(lines_ & ~bit);
    update();
}

u8 Pic::acknowledge() {
    int n = highest(u8(regs_.irr & ~regs_.imr));
    if (n == 8) fail("8259 acknowledged with no request");
    u8 bit = u8(1 << n);
    regs_.irr &= u8(~bit);
    held_ &= u8(~bit);
    regs_.isr |= bit;
    update();
    return u8(kVectorBase + n);
}

u8 Pic::read(u16 port) {
    if (port == kDataPort) return regs_.imr;
    return readIsr_ ? regs_.isr : regs_.irr;
}

void Pic::write(u16 port, u8 value) {
    if (port == kDataPort) {
        regs_.imr = value;
    } else if (value & kIcw1) {
        fail("8259 re-initialisation (ICW1 %02Xh) is not modelled", value);
    } else if (value & kOcw3) {
        if (value & kOcw3Poll) fail("8259 poll command is not modelled");
        if (value & kOcw3ReadRegister) readIsr_ = value & kOcw3ReadIsr;
    } else if ((value & 0xE0) == kOcw2NonSpecificEoi) {
        // With nothing in service the shift gives 100h, whose complement keeps all eight bits, so
        // only the count changes.
        regs_.isr &= u8(~(1 << highest(regs_.isr)));
        ++eoiCount_;
    } else if ((value & 0xE0) == kOcw2SpecificEoi) {
        regs_.isr &= u8(~(1 << (value & 7)));
        ++eoiCount_;
    } else {
        fail("8259 rotate or priority command %02Xh is not modelled", value);
    }
    update();
}

}  // namespace sim
