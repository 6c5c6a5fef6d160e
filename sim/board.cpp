/*
 * Joins the interrupt outputs of several UARTs into one line and answers status reads in the
 * layout of the board's type. Pending ports are not stored: each read asks the UARTs afresh. The
 * sink hears only of changes in the line's level.
 */
#include "sim/board.h"

namespace sim {

void Board::addUart(Uart& u) {
    uarts_.push_back(&u);
    u.connectIrq(&Board::onUartIrq, this);
}

u32 Board::pendingMask() const {
    u32 m = 0;
    for (usize k = 0; k < uarts_.size(); ++k)
        if (uarts_[k]->irqOutput()) m |= u32(1) << k;
    return m;
}

u8 Board::lowestNumber(u32 mask, int first, int count) {
    for (int k = first; k < first + count; ++k)
        if (mask & (u32(1) << k)) return u8(0xE0 | k);
    return 0xFF;
}

void Board::update() {
    bool out = pendingMask() != 0 && (!needsEnable() || enabled_);
    if (out == irqOut_) return;
    irqOut_ = out;
    if (sink_) sink_(context_, out);
}

u8 Board::read(u16 port) {
    u32 m = pendingMask();
    u16 at = u16(port - statusPort_);
    switch (type_) {
    case 2: return u8(~m | 0xF0);
    case 4: return at == ((irq_ & 1) ? 0 : 1) ? lowestNumber(m, 0, 32) : 0xFF;
    case 6: return u8(m);
    case 0x0C: {
        // With 8 UARTs and only port 5 pending, the first byte is FFh and the second E5h; an odd
        // count gives the first half the extra port.
        int half = int(uarts_.size() + 1) / 2;
        return at == 0 ? lowestNumber(m, 0, half) : lowestNumber(m, half, int(uarts_.size()) - half);
    }
    case 0x0E: return u8(0xF3 | ((m & 1) ? 0 : 0x04) | ((m & 2) ? 0 : 0x08));
    default: return at == 0 ? lowByte(u16(m)) : highByte(u16(m));  // 0Ah
    }
}

u16 Board::readWord(u16 port) {
    if (type_ == 0x0A && port == statusPort_) return u16(pendingMask());
    return makeWord(read(u16(port + 1)), read(port));
}

void Board::write(u16, u8 value) {
    if (needsEnable() && value == kEnableInterrupts) {
        enabled_ = true;
        update();
    }
}

}  // namespace sim
